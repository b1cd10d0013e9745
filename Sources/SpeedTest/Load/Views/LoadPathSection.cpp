#include "SpeedTest/Load/Views/LoadPathSection.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Views/LoadChartView.hpp"
#include "DesignSystem/DisclosureToggle.hpp"
#include "SpeedTest/Load/Views/LoadPathTable.hpp"
#include "SpeedTest/Load/Views/LoadSidewaysScroll.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartPresenters.hpp"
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

    toggle_ =
        new DisclosureToggle(QStringLiteral("Degrau a degrau"), std::string(),
                                 Typography::font(TextStyle::callout, QFont::Medium), TextLabel::Tone::primary, this);
    toggle_->setObjectName(QStringLiteral("pathTableToggle"));
    toggle_->setChecked(true);
    col->addWidget(toggle_, 0, Qt::AlignLeft);
    table_ = new QWidget(this);
    auto* tableCol = new QVBoxLayout(table_);
    tableCol->setContentsMargins(0, 8, 0, 0);
    tableCol->setSpacing(8);
    tableCol->addWidget(new LoadSidewaysScroll(new LoadPathTable(path, table_), table_));
    auto* legend = new QHBoxLayout;
    legend->setSpacing(12);
    auto item = [&](std::optional<QColor> fill, const QString& text) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(new LegendMark(std::move(fill), table_));
        auto* label = new LoadViewText(text, TextStyle::caption2, QFont::Normal, table_, Tone::secondary);
        label->setWordWrap(false);
        row->addWidget(label);
        legend->addLayout(row);
    };
    item(Theme::mark(QualityStyle::color(Quality::excellent)), QStringLiteral("dentro da margem"));
    item(Theme::mark(QualityStyle::color(Quality::fair)), QStringLiteral("piorou"));
    item(Theme::mark(QualityStyle::color(Quality::critical)), QStringLiteral("piorou muito"));
    if (!path.noReading().empty()) item(std::nullopt, QStringLiteral("sem leitura (a base já estava no limite)"));
    legend->addStretch();
    tableCol->addLayout(legend);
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
