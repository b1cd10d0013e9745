#include "SpeedTest/Load/Views/LoadPathSection.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "DesignSystem/DisclosureToggle.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartPresenters.hpp"
#include "SpeedTest/Load/Views/LoadChartView.hpp"
#include "SpeedTest/Load/Views/LoadPathTable.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"
#include "SpeedTest/Load/Views/Logic/LoadPathViewTexts.hpp"

namespace kestrava {
namespace {

// A 6-point legend mark: filled, or a hollow ring in the secondary colour.
class LegendMark : public QWidget {
public:
    LegendMark(std::optional<QColor> fill, QWidget* parent) : QWidget(parent), fill_(std::move(fill)) {
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (fill_) {
            p.setPen(Qt::NoPen);
            p.setBrush(*fill_);
            p.drawEllipse(QRectF(0, 0, 6, 6));
        } else {
            p.setPen(QPen(Theme::secondary(palette()), 1));
            p.drawEllipse(QRectF(0.5, 0.5, 5, 5));
        }
    }

private:
    std::optional<QColor> fill_;
};

// The legend's entries side by side, those that do not fit moved whole to
// the next line: a narrow window wraps it rather than cutting it.
class LegendFlow : public QWidget {
public:
    explicit LegendFlow(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget* entry) {
        entry->setParent(this);
        entries_.push_back(entry);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const auto places = placesAt(width);
        int bottom = 0;
        for (const QRect& r : places) bottom = std::max(bottom, r.bottom() + 1);
        return bottom;
    }
    QSize sizeHint() const override {
        int w = 0;
        for (const QWidget* e : entries_) w += (w > 0 ? spacing : 0) + e->sizeHint().width();
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override {
        int w = 0;
        for (const QWidget* e : entries_) w = std::max(w, e->sizeHint().width());
        return {w, heightForWidth(sizeHint().width())};
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange();
        }
        return QWidget::event(event);
    }

private:
    static constexpr int spacing = 12;
    static constexpr int lineSpacing = 4;

    std::vector<QRect> placesAt(int width) const {
        std::vector<QRect> out;
        int x = 0, y = 0, line = 0;
        for (const QWidget* e : entries_) {
            const QSize s = e->sizeHint();
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + lineSpacing;
                line = 0;
            }
            out.emplace_back(QPoint(x, y), s);
            x += s.width() + spacing;
            line = std::max(line, s.height());
        }
        return out;
    }
    void arrange() {
        const auto places = placesAt(width());
        for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i]->setGeometry(places[i]);
    }

    std::vector<QWidget*> entries_;
};

}  // namespace

LoadPathSection::LoadPathSection(const LoadPath& path, QWidget* parent) : QWidget(parent) {
    using Tone = LoadViewText::Tone;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    auto* stairs = new SymbolView("stairs", 13, this);
    stairs->setColor(Theme::mark(FeatureCatalog::tint(Feature::load)));
    title->addWidget(stairs);
    title->addWidget(
        new LoadViewText(QStringLiteral("Caminho da carga"), TextStyle::subheadline, QFont::DemiBold, this));
    title->addStretch();
    auto* subtitle =
        new LoadViewText(QStringLiteral("saúde de cada degrau, comparada com a rede cheia antes das conexões"),
                         TextStyle::caption, QFont::Normal, this, Tone::secondary);
    title->addWidget(subtitle, 1);
    col->addLayout(title);

    headlineColor_ = QualityStyle::color(LoadPathViewTexts::headlineQuality(path));
    auto* headline =
        new LoadViewText(QString::fromStdString(path.headline()), TextStyle::title3, QFont::Bold, this, headlineColor_);
    headline->setObjectName(QStringLiteral("headline"));
    col->addWidget(headline);

    const auto narrative = path.narrative();
    if (narrative.size() > 1) {
        auto* sentences = new QVBoxLayout;
        sentences->setSpacing(4);
        for (std::size_t i = 1; i < narrative.size(); ++i)
            sentences->addWidget(
                new LoadViewText(QString::fromStdString(narrative[i]), TextStyle::callout, QFont::Normal, this));
        col->addLayout(sentences);
    }

    auto* chart = new LoadChartView(LoadChartPresenters::path(path), this);
    chart->setFixedHeight(170);
    col->addWidget(chart);

    toggle_ = new DisclosureToggle(QStringLiteral("Degrau a degrau"), std::string(),
                                   Typography::font(TextStyle::callout, QFont::Medium), TextLabel::Tone::primary, this);
    toggle_->setObjectName(QStringLiteral("pathTableToggle"));
    toggle_->setChecked(true);
    col->addWidget(toggle_, 0, Qt::AlignLeft);
    table_ = new QWidget(this);
    auto* tableCol = new QVBoxLayout(table_);
    tableCol->setContentsMargins(0, 8, 0, 0);
    tableCol->setSpacing(8);
    tableCol->addWidget(new LoadPathTable(path, table_));
    auto* legend = new LegendFlow(table_);
    auto item = [&](std::optional<QColor> fill, const QString& text) {
        auto* entry = new QWidget(legend);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(new LegendMark(std::move(fill), entry));
        auto* label = new LoadViewText(text, TextStyle::caption2, QFont::Normal, entry, Tone::secondary);
        label->setWordWrap(false);
        row->addWidget(label);
        legend->add(entry);
    };
    item(Theme::mark(QualityStyle::color(Quality::excellent)), QStringLiteral("dentro da margem"));
    item(Theme::mark(QualityStyle::color(Quality::fair)), QStringLiteral("piorou"));
    item(Theme::mark(QualityStyle::color(Quality::critical)), QStringLiteral("piorou muito"));
    if (!path.noReading().empty()) item(std::nullopt, QStringLiteral("sem leitura (a base já estava no limite)"));
    tableCol->addWidget(legend);
    col->addWidget(table_);
    connect(toggle_, &QToolButton::toggled, this, [this](bool on) { table_->setVisible(on); });

    auto* notes = new QVBoxLayout;
    notes->setSpacing(3);
    std::vector<std::string> lines{path.referenceText(), narrative.empty() ? std::string() : narrative.front()};
    if (auto floor = path.failureFloorText()) lines.push_back(*floor);
    if (auto res = path.resolutionText(); !res.empty()) lines.push_back(res);
    for (const auto& l : lines)
        notes->addWidget(
            new LoadViewText(QString::fromStdString(l), TextStyle::caption, QFont::Normal, this, Tone::secondary));
    col->addLayout(notes);
}

bool LoadPathSection::showsTable() const { return table_->isVisibleTo(this); }

void LoadPathSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Surfaces::paintInsetBackground(p, QRectF(rect()), 10, palette());
}

}  // namespace kestrava
