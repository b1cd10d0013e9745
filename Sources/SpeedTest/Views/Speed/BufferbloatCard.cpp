#include "SpeedTest/Views/Speed/BufferbloatCard.hpp"

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kestrava {

namespace {

QWidget* badgeFor(const BufferbloatContent& c) {
    if (!c.grade) return nullptr;
    return new QualityBadge(c.grade->quality(),
                            QStringLiteral("Nota ") + QString::fromUtf8(c.grade->rawValue().data(),
                                                                        static_cast<int>(c.grade->rawValue().size())));
}

QString letterOf(BufferbloatGrade g) {
    return QString::fromUtf8(g.rawValue().data(), static_cast<int>(g.rawValue().size()));
}

}  // namespace

// Six equal cells, the current grade in full colour with white bold text.
class BufferbloatCard::Strip : public QWidget {
public:
    Strip(BufferbloatGrade current, QWidget* parent) : QWidget(parent), current_(current) {
        setAccessibleName(QStringLiteral("Escala de A+ a F; nota atual ") + letterOf(current));
        setMinimumHeight(cellHeight());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {240, cellHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& all = BufferbloatGrade::allCases;
        const double gap = 3;
        const double w = (width() - gap * (all.size() - 1)) / all.size();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const BufferbloatGrade g(all[i]);
            const bool now = g == current_;
            const QRectF cell(i * (w + gap), 0, w, height());
            // The chosen grade carries white text: its fill is darkened until that reads.
            const RgbColor hue = QualityStyle::color(g.quality());
            p.setPen(Qt::NoPen);
            p.setBrush(now ? Theme::fillUnderWhiteText(hue) : Theme::mark(hue, 0.14));
            p.drawRoundedRect(cell, 5, 5);
            QFont f = Typography::font(TextStyle::caption, now ? QFont::Bold : QFont::Normal);
            p.setFont(f);
            p.setPen(now ? QColor(Qt::white) : Theme::secondary(palette()));
            p.drawText(cell, Qt::AlignCenter, letterOf(g));
        }
    }

private:
    static int cellHeight() {
        return static_cast<int>(std::ceil(QFontMetricsF(Typography::font(TextStyle::caption)).height())) + 8;
    }
    BufferbloatGrade current_;
};

BufferbloatCard::BufferbloatCard(const SpeedTestResult& result, QWidget* parent)
    : Card(QString::fromStdString(BufferbloatContent::make(result).title),
           std::string("gauge.with.dots.needle.67percent"), 16, badgeFor(BufferbloatContent::make(result)), parent),
      content_(BufferbloatContent::make(result)) {
    if (!content_.grade) {
        auto* none = new TextLabel(QString::fromUtf8(BufferbloatContent::noData), this);
        none->setTone(TextLabel::Tone::secondary);
        none->setMaxLines(0);
        addContent(none);
        return;
    }
    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    letter_ = new TextLabel(letterOf(*content_.grade), top);
    QFont big = Typography::system(52, QFont::Bold);
    letter_->setLabelFont(big);
    letter_->setQuality(content_.grade->quality());
    letter_->setAlignment(Qt::AlignCenter);
    letter_->setMinimumWidth(80);
    row->addWidget(letter_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* increase = new TextLabel(QString::fromStdString(content_.increaseLine), top);
    increase->setLabelFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    increase->setMaxLines(0);
    auto* meaning = new TextLabel(QString::fromStdString(content_.meaningLine), top);
    meaning->setLabelFont(Typography::font(TextStyle::callout));
    meaning->setTone(TextLabel::Tone::secondary);
    meaning->setMaxLines(0);
    auto* means = new TextLabel(QString::fromStdString(content_.latencyLine), top);
    means->setLabelFont(Typography::font(TextStyle::caption));
    means->setTone(TextLabel::Tone::secondary);
    means->setMaxLines(0);
    means->setObjectName(QStringLiteral("latencyLine"));
    texts->addWidget(increase);
    texts->addWidget(meaning);
    texts->addWidget(means);
    row->addLayout(texts, 1);
    addContent(top);
    strip_ = new Strip(*content_.grade, this);
    addContent(strip_);
    auto* note = new TextLabel(QString::fromStdString(content_.scaleNote), this);
    note->setLabelFont(Typography::font(TextStyle::caption2));
    note->setTone(TextLabel::Tone::tertiary);
    note->setMaxLines(0);
    addContent(note);
}

}  // namespace kestrava
