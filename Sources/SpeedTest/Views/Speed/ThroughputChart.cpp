#include "SpeedTest/Views/Speed/ThroughputChart.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/RateAxis.hpp"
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
    return {{QStringLiteral("Download"), Theme::mark(DS::Metric::download)},
            {QStringLiteral("Upload"), Theme::mark(DS::Metric::upload)}};
}

ChartContent ThroughputChart::makeSpec(const std::vector<ThroughputPoint>& points, double elapsed, const QPalette&) {
    const auto scale = ThroughputScale::make(points, elapsed);
    ChartContent content;
    // Seconds: a long run reads 0, 60, 120 s.
    content.x.scale = {scale.xLower, scale.xUpper, true, true};
    content.x.desiredTicks = 6;
    content.x.label = ThroughputScale::xLabel;
    content.y.scale = {0, scale.yMax};
    content.y.desiredTicks = 4;
    // The unit once at the axis' top, in the one the labels are written in.
    const RateAxis rate = RateAxis::forTop(scale.yMax);
    content.y.label = [rate](double mbps) { return rate.label(mbps); };
    content.y.unit = QString::fromStdString(rate.unit);
    for (auto direction : allSpeedDirections) {
        ChartContent::Series s;
        const bool down = direction == SpeedDirection::download;
        s.name = down ? QStringLiteral("Download") : QStringLiteral("Upload");
        s.color = Theme::mark(down ? DS::Metric::download : DS::Metric::upload);
        s.area = true;
        s.areaTopOpacity = 0.3;
        s.areaBottomOpacity = 0.03;
        for (const auto& p : points)
            if (p.direction == direction && std::isfinite(p.mbps) && std::isfinite(p.seconds))
                s.points.push_back({p.seconds, std::max(0.0, p.mbps)});
        content.series.push_back(std::move(s));
    }
    content.emptyText = QString::fromUtf8(hint);
    content.accessibleName = QStringLiteral("Gráfico da vazão durante o teste");
    return content;
}

void ThroughputChart::setPoints(const std::vector<ThroughputPoint>& points, double elapsed) {
    points_ = points;
    elapsed_ = elapsed;
    scale_ = ThroughputScale::make(points, elapsed);
    setContent(makeSpec(points_, elapsed_, palette()));
}

void ThroughputChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    ChartView::changeEvent(event);
}

}  // namespace kestrava
