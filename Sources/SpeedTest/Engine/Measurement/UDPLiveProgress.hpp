#pragma once
#include "SpeedTest/Results/SpeedDirection.hpp"

#include <cstdint>
#include <optional>

namespace kestrava {

// Live figures of a UDP phase of the probe test.
struct UDPLiveProgress {
    SpeedDirection direction = SpeedDirection::download;
    double mbps = 0;
    std::int64_t packets = 0;
    std::optional<double> lossPercent;
    std::optional<double> jitterMs;
    bool operator==(const UDPLiveProgress&) const = default;
};

}  // namespace kestrava
