#include "SpeedTest/Views/Speed/ThroughputChart.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Theme.hpp"

#include <QEvent>
#include <cmath>

namespace kestrava {

ThroughputChart::ThroughputChart(QWidget* parent) : ChartView({}, parent) {
    setMinimumHeight(170);
    setMaximumHeight(230);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setPoints({}, 0);
}

std::vector<ChartLegend::Item> ThroughputChart::legendItems() {
    return {{QStringLiteral("Download"), Theme::toQColor(DS::Metric::download)},
            {QStringLiteral("Upload"), Theme::toQColor(DS::Metric::upload)}};
}

ChartSpec ThroughputChart::makeSpec(const std::vector<ThroughputPoint>& points, double elapsed, const QPalette&) {
    const auto scale = ThroughputScale::make(points, elapsed);
    ChartSpec spec;
    spec.x.scale = {scale.xLower, scale.xUpper, true};
    spec.x.desiredTicks = 6;
    spec.x.label = ThroughputScale::xLabel;
    spec.y.scale = {0, scale.yMax};
    spec.y.desiredTicks = 4;
    spec.y.label = ThroughputScale::yLabel;
    for (auto direction : allSpeedDirections) {
        ChartSpec::Series s;
        const bool down = direction == SpeedDirection::download;
        s.name = down ? QStringLiteral("Download") : QStringLiteral("Upload");
        s.color = Theme::toQColor(down ? DS::Metric::download : DS::Metric::upload);
        s.area = true;
        s.areaTopOpacity = 0.3;
        s.areaBottomOpacity = 0.03;
        for (const auto& p : points)
            if (p.direction == direction && std::isfinite(p.mbps) && std::isfinite(p.seconds))
                s.points.push_back({p.seconds, std::max(0.0, p.mbps)});
        spec.series.push_back(std::move(s));
    }
    spec.emptyText = QString::fromUtf8(hint);
    spec.accessibleName = QStringLiteral("Gráfico da vazão durante o teste");
    return spec;
}

void ThroughputChart::setPoints(const std::vector<ThroughputPoint>& points, double elapsed) {
    points_ = points;
    elapsed_ = elapsed;
    scale_ = ThroughputScale::make(points, elapsed);
    setSpec(makeSpec(points_, elapsed_, palette()));
}

void ThroughputChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    ChartView::changeEvent(event);
}

}  // namespace kestrava
