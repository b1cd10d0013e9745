#include "SpeedTest/Load/Views/Screen/Dashboard/LoadKPIGrid.hpp"

#include <QEvent>
#include <algorithm>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadFigureTiles.hpp"

namespace kestrava {

namespace {

QColor tintOf(LoadFigureTile::Tint tint, const QPalette& palette) {
    using T = LoadFigureTile::Tint;
    switch (tint) {
    case T::load: return Theme::mark(FeatureCatalog::tint(Feature::load));
    case T::critical: return Theme::mark(QualityStyle::color(Quality::critical));
    case T::latency: return Theme::mark(DS::Metric::latency);
    case T::jitter: return Theme::mark(DS::Metric::jitter);
    case T::upload: return Theme::mark(DS::Metric::upload);
    case T::download: return Theme::mark(DS::Metric::download);
    case T::secondary: break;
    }
    return Theme::secondary(palette);
}

LoadFigureInputs inputsOf(const LoadTestModel& m) {
    LoadFigureInputs in;
    in.samples = m.samples();
    in.mode = m.displaySettings().mode;
    in.running = m.state() == LoadTestModel::RunState::running;
    in.level = m.level();
    in.totalFailures = m.totals().failures.total();
    in.idleEchoMs = m.idleEchoMs();
    in.referenceLatencyMs = m.referenceLatencyMs();
    in.backgroundTargetRxMbps = m.backgroundTargetRxMbps();
    in.backgroundTargetTxMbps = m.backgroundTargetTxMbps();
    in.peakDownloadMbps = m.peakDownloadMbps();
    in.peakUploadMbps = m.peakUploadMbps();
    if (const auto& c = m.probeCounters()) {
        in.hasProbeCounters = true;
        in.probeActive = c->active;
        in.probeCPU = c->cpu;
        in.probeMemoryMB = c->memoryMB;
    }
    return in;
}

}  // namespace

LoadKPIGrid::LoadKPIGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadKPIGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int LoadKPIGrid::columnsFor(int width) { return std::max(1, (width + spacing) / (minimumColumn + spacing)); }

void LoadKPIGrid::refresh(const LoadTestModel& model) {
    auto tiles = LoadFigureTiles::tiles(inputsOf(model));
    if (tiles == tiles_) return;
    tiles_ = std::move(tiles);
    rebuild();
}

void LoadKPIGrid::rebuild() {
    for (auto* w : widgets_) delete w;
    widgets_.clear();
    for (const auto& t : tiles_) {
        std::optional<QString> unit;
        if (!t.unit.empty()) unit = QString::fromStdString(t.unit);
        auto* tile =
            new MetricTile(QString::fromStdString(t.title), QString::fromStdString(t.value), unit, t.symbol,
                           tintOf(t.tint, palette()), QString::fromStdString(t.footnote), t.quality, t.active, this);
        tile->show();
        widgets_.push_back(tile);
    }
    place(width(), true);
    updateGeometry();
}

int LoadKPIGrid::place(int width, bool apply) const {
    if (widgets_.empty()) return 0;
    const int columns = columnsFor(width);
    const int tileWidth = std::max(1, (width - spacing * (columns - 1)) / columns);
    int y = 0;
    for (std::size_t first = 0; first < widgets_.size(); first += static_cast<std::size_t>(columns)) {
        const std::size_t end = std::min(widgets_.size(), first + static_cast<std::size_t>(columns));
        int rowHeight = 0;
        for (std::size_t i = first; i < end; ++i) {
            const MetricTile* t = widgets_[i];
            rowHeight =
                std::max(rowHeight, t->hasHeightForWidth() ? t->heightForWidth(tileWidth) : t->sizeHint().height());
        }
        if (apply)
            for (std::size_t i = first; i < end; ++i)
                widgets_[i]->setGeometry(static_cast<int>(i - first) * (tileWidth + spacing), y, tileWidth, rowHeight);
        y += rowHeight + spacing;
    }
    return y - spacing;
}

int LoadKPIGrid::heightForWidth(int width) const { return place(width, false); }

QSize LoadKPIGrid::sizeHint() const {
    const int w = 3 * minimumColumn + 2 * spacing;
    return {w, heightForWidth(w)};
}

QSize LoadKPIGrid::minimumSizeHint() const { return {minimumColumn, heightForWidth(minimumColumn)}; }

void LoadKPIGrid::resizeEvent(QResizeEvent*) { place(width(), true); }

void LoadKPIGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The secondary tint is read from the palette when a tile is made.
    if (event->type() == QEvent::PaletteChange && !tiles_.empty()) rebuild();
}

}  // namespace kestrava
