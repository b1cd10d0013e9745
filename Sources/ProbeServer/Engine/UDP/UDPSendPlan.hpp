#pragma once
#include <cstdint>

namespace kestrava {

// A constant-rate UDP stream: how many packets a test of this rate, packet
// size and duration sends.
struct UDPSendPlan {
    double rateMbps = 0;
    std::int64_t packetSize = 0;  // bytes
    double duration = 0;          // seconds

    // Seconds between two packets.
    double interval() const noexcept;
    // floor(duration / interval), at least 1.
    std::int64_t packetCount() const noexcept;
};

}  // namespace kestrava
