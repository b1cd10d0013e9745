#include "SpeedTest/Views/Speed/ComparisonRow.hpp"

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Views/Speed/PlainTooltip.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace kestrava {

// A capsule with the change's arrow and text, in the colour of its state.
class ComparisonRow::Chip : public QWidget {
public:
    // The capsule's wash of its colour, which its text reads on.
    static constexpr double washOpacity = 0.12;
    Chip(ComparisonChip chip, QWidget* parent) : QWidget(parent), chip_(std::move(chip)) {
        setAccessibleName(QString::fromStdString(chip_.text));
        PlainTooltip::set(*this, chip_.tooltip);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(font());
        const double w = 8 + 12 + 4 + m.horizontalAdvance(QString::fromStdString(chip_.text)) + 8;
        return {static_cast<int>(std::ceil(w)) + 1, static_cast<int>(std::ceil(m.height())) + 6};
    }
    std::optional<Quality> grade() const {
        switch (chip_.state) {
        case ComparisonChip::State::equal: break;
        case ComparisonChip::State::good: return Quality::excellent;
        case ComparisonChip::State::bad: return Quality::poor;
        }
        return std::nullopt;
    }
    QColor color() const {
        const auto g = grade();
        return g ? Theme::qualityText(*g, palette(), washOpacity)
                 : Theme::readable(Theme::secondary(palette()), palette(), 4.5, washOpacity);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = color();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        // The grade's own wash, which its text colour is made to read on.
        const auto g = grade();
        p.setBrush(g ? Theme::mark(QualityStyle::color(*g), washOpacity) : Theme::withOpacity(c, washOpacity));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        SymbolIcon::paint(p, QRectF(8, 0, 12, height()), chip_.symbol, c, 12);
        p.setPen(c);
        p.setFont(font());
        p.drawText(QRectF(24, 0, width() - 24, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(chip_.text));
    }

private:
    ComparisonChip chip_;
};

ComparisonRow::ComparisonRow(const SpeedTestResult& current, const SpeedTestResult& previous, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    caption_ = new TextLabel(QString::fromStdString(ComparisonChip::caption(previous)), this);
    caption_->setLabelFont(Typography::font(TextStyle::caption));
    caption_->setTone(TextLabel::Tone::secondary);
    caption_->setMaxLines(0);
    column->addWidget(caption_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    chips_ = ComparisonChip::chips(current, previous);
    for (const auto& chip : chips_) {
        auto* view = new Chip(chip, this);
        view->setFont(Typography::font(TextStyle::caption, QFont::Medium));
        view->setObjectName(QString::fromStdString(chip.label));
        views_.push_back(view);
        row->addWidget(view);
    }
    row->addStretch(1);
    column->addLayout(row);
}

}  // namespace kestrava
