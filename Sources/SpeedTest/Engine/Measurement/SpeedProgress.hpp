#pragma once
#include "SpeedTest/Engine/Measurement/SpeedPhase.hpp"

#include <cstdint>
#include <optional>

namespace kestrava {

// The live figures of a running transfer phase.
struct SpeedProgress {
    SpeedPhase phase = SpeedPhase::download;
    double testElapsed = 0;           // seconds since the whole test began
    double phaseElapsed = 0;          // seconds since this phase began
    double mbps = 0;                  // what the phase's policy reports now
    double windowMbps = 0;            // the short moving window
    std::uint64_t bytes = 0;          // payload bytes of this phase so far
    int connections = 0;              // workers started so far
    std::optional<double> latencyMs;  // loaded latency, while there is one
    int latencySamples = 0;
};

}  // namespace kestrava
