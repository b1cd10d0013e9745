#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"

namespace kestrava {

// The texts and states of the Normal panel: target progress, the limit line
// and the four method steps with their done marks.
class LoadNormalPanelTexts {
public:
    static constexpr std::int64_t defaultTarget = 10000;

    struct Steps {
        std::array<std::string, 4> texts;
        std::array<bool, 4> done{};
    };

    // Absent while idle or during an Expert run.
    static std::optional<std::string> progress(bool idle, bool expertRun, bool running, const LoadSample* last);
    static std::string maximumLine(std::int64_t maxConnections, std::optional<std::int64_t> probeMax,
                                   std::int64_t localMax);
    static Steps steps(bool hasPeakUpload, bool hasBackground, bool running, std::int64_t level, std::int64_t target);
    static bool incrementEnabled(std::int64_t target, std::int64_t maxConnections) { return target < maxConnections; }
    static bool resetEnabled(std::int64_t target) { return target != defaultTarget; }
    static std::string resetTooltip();
};

}  // namespace kestrava
