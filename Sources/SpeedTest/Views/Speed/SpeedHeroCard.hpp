#pragma once
#include "DesignSystem/PhaseSteps.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "SpeedTest/Model/Live/LiveSpeedState.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Views/Speed/Logic/HeroCardContent.hpp"

#include <optional>
#include <string>
#include <vector>

class QBoxLayout;
class QHBoxLayout;

namespace kestrava {

class ActivitySpinner;
class ChartLegend;
class SpeedGauge;
class TextLabel;
class ThroughputChart;

// The top card of the speed screens: phase steps with the running status,
// the dial, the throughput chart with its legend and footer, and the button
// (centred below; none without one). Below ~700 points the dial sits above
// the chart.
class SpeedHeroCard : public SurfaceBox {
public:
    SpeedHeroCard(std::vector<PhaseSteps::Step> steps, QWidget* button, QWidget* parent = nullptr);

    void apply(const LiveSpeedState& live, bool isRunning, const std::optional<SpeedTestResult>& result,
               std::optional<double> linkMbps, const std::string& idleCaption);

    const HeroCardContent& content() const { return content_; }
    PhaseSteps* steps() const { return steps_; }
    SpeedGauge* gauge() const { return gauge_; }
    ThroughputChart* chart() const { return chart_; }
    TextLabel* chartTitle() const { return chartTitle_; }
    QWidget* gaugeHolder() const { return gaugeHolder_; }
    // The dial's holder when the chart sits under it: as tall as the ring.
    static constexpr int stackedGaugeHeight = 250;
    TextLabel* footer() const { return footer_; }
    TextLabel* status() const { return status_; }
    QWidget* buttonRow() const { return buttonRow_; }
    bool isStacked() const { return stacked_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeStatus();
    QHBoxLayout* header_ = nullptr;
    QHBoxLayout* statusLine_ = nullptr;
    void rebuildGauge();

    PhaseSteps* steps_;
    QWidget* statusRow_;
    ActivitySpinner* spinner_;
    TextLabel* status_;
    QBoxLayout* middle_;
    QWidget* gaugeHolder_;
    SpeedGauge* gauge_ = nullptr;
    TextLabel* chartTitle_;
    ChartLegend* legend_;
    ThroughputChart* chart_;
    TextLabel* footer_;
    QWidget* buttonRow_ = nullptr;
    HeroCardContent content_;
    std::optional<double> linkMbps_;
    bool stacked_ = false;
};

}  // namespace kestrava
