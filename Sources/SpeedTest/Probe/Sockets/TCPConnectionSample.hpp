#pragma once
#include <cstdint>

namespace kestrava {

// The kernel's TCP connection information of one socket, as the data planes read it.
struct TCPConnectionSample {
    std::uint64_t txPackets = 0;
    std::uint64_t txBytes = 0;
    std::uint64_t txRetransmitPackets = 0;
    std::uint64_t txRetransmitBytes = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t rxOutOfOrderBytes = 0;
    std::uint32_t smoothedRTTMs = 0;
    std::uint32_t currentRTTMs = 0;
    std::uint32_t maxSegment = 0;

    friend bool operator==(const TCPConnectionSample&, const TCPConnectionSample&) = default;
};

}  // namespace kestrava
