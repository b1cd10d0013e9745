#pragma once
#include "DesignSystem/Logic/RgbColor.hpp"
#include "SpeedTest/Model/Live/LiveSpeedState.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrava {

// What the hero card of the speed screens shows for the model's state: the
// phase steps, the dial, the chart's title, points and span, and the footer.
struct HeroCardContent {
    struct Gauge {
        double mbps = 0;
        std::string title;
        std::string symbol;
        RgbColor tint;
        std::optional<std::string> caption;
        bool running = false;
        bool operator==(const Gauge&) const = default;
    };

    std::optional<std::string> currentStep;
    std::set<std::string> completedSteps;
    std::optional<std::string> status;  // shown while running
    Gauge gauge;
    std::string chartTitle;
    std::vector<ThroughputPoint> chartPoints;
    double elapsed = 0;
    std::string footer;

    static HeroCardContent make(const LiveSpeedState& live, bool isRunning,
                                const std::optional<SpeedTestResult>& result, const std::string& idleCaption);

    // "Probe → computador", "computador → Probe", "destino → origem", …
    static std::string directionText(const LiveSpeedState& live);
};

}  // namespace kestrava
