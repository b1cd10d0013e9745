#pragma once
#include <cstdint>

namespace kestrava {

// A constant-rate UDP stream: what both ends of a UDP phase agree on.
struct UDPPacingPlan {
    double rateMbps = 1;
    std::int64_t packetSize = 64;  // bytes per datagram
    double duration = 1;           // seconds

    // Nanoseconds between two packets.
    double intervalNs() const noexcept { return static_cast<double>(packetSize) * 8.0 / (rateMbps * 1e6) * 1e9; }
    // floor(duration / interval), never below 1: the count the probe computes
    // for its own paced sending. Callers clamp the plan to the probe's limits
    // first; a plan without a finite count still gives 1.
    std::int64_t packetCount() const noexcept;

    friend bool operator==(const UDPPacingPlan&, const UDPPacingPlan&) = default;
};

}  // namespace kestrava
