#pragma once
#include "ProbeServer/Engine/HostInfo/CPUTicks.hpp"

#include <optional>
#include <utility>

namespace kestrava {

// The host's CPU use over a test, in percent: the latest interval and the
// highest one seen, and the average from start to end.
struct CPUMeter {
    std::optional<CPUTicks> start;
    std::optional<CPUTicks> last;
    std::optional<double> recent;
    std::optional<double> maximum;

    // A meter whose start (and last) reading is now.
    static CPUMeter begin();
    static CPUMeter begin(std::optional<CPUTicks> reading) {
        return CPUMeter{reading, reading, std::nullopt, std::nullopt};
    }

    // Reads the ticks and updates recent and maximum when the reading moved
    // on; returns recent (unchanged when no new value could be computed).
    std::optional<double> sample();
    std::optional<double> sample(std::optional<CPUTicks> reading);

    // (average, maximum) between start and end; nothing without both.
    std::optional<std::pair<double, double>> summary(std::optional<CPUTicks> end) const;
};

}  // namespace kestrava
