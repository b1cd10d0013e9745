#pragma once
#include "DesignSystem/Charts/ChartContent.hpp"
#include "DesignSystem/Charts/ChartLegend.hpp"
#include "DesignSystem/Charts/ChartView.hpp"
#include "SpeedTest/Model/Live/LiveSpeedState.hpp"
#include "SpeedTest/Views/Speed/Logic/ThroughputScale.hpp"

#include <vector>

namespace kestrava {

// The per-second download and upload throughput: smoothed areas and lines
// over the test's seconds, with a hint while there is nothing to draw.
class ThroughputChart : public ChartView {
public:
    static constexpr const char* hint = "O gráfico aparece durante o download e o upload.";

    explicit ThroughputChart(QWidget* parent = nullptr);

    void setPoints(const std::vector<ThroughputPoint>& points, double elapsed);
    const ThroughputScale& scale() const { return scale_; }
    // Paints into any painter, for reports.
    static ChartContent makeSpec(const std::vector<ThroughputPoint>& points, double elapsed, const QPalette& palette);
    // The legend of its two series.
    static std::vector<ChartLegend::Item> legendItems();

    QSize sizeHint() const override { return {420, 200}; }
    QSize minimumSizeHint() const override { return {200, 170}; }

protected:
    void changeEvent(QEvent* event) override;

private:
    std::vector<ThroughputPoint> points_;
    double elapsed_ = 0;
    ThroughputScale scale_;
};

}  // namespace kestrava
