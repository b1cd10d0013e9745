#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "SpeedTest/Model/SpeedDirection.hpp"

namespace kestrava {

// The live figures of a UDP phase, carried by the speed events.
struct UDPLiveProgress {
    SpeedDirection direction = SpeedDirection::download;
    double mbps = 0;  // over the last tick
    std::int64_t packets = 0;
    std::optional<double> lossPercent;  // download only
    std::optional<double> jitterMs;     // download only

    friend bool operator==(const UDPLiveProgress&, const UDPLiveProgress&) = default;
};

// Firewall advice when the probe's UDP port seems blocked.
struct ProbeDiagnosis {
    std::string title;
    std::string message;

    friend bool operator==(const ProbeDiagnosis&, const ProbeDiagnosis&) = default;
};

}  // namespace kestrava
