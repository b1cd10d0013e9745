#pragma once
#include <cstdint>

#include "ProbeServer/Protocol/UDPTestDirection.hpp"

namespace kestrava {

// A checked "udp" request: 0.1 to 1000 Mbps, 64 to 1472-byte packets, 1 to 30 seconds.
struct UDPParams {
    UDPTestDirection direction = UDPTestDirection::upload;
    double rateMbps = 1;
    std::int64_t packetSize = 64;  // bytes
    double duration = 1;           // seconds

    friend bool operator==(const UDPParams&, const UDPParams&) = default;
};

}  // namespace kestrava
