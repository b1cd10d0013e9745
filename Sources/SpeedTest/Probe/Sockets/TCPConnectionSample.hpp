#pragma once
#include <cstdint>
#include <optional>

namespace kestrava {

// The kernel's TCP connection information of one socket, as the data planes
// read it. A figure the running kernel does not report stays absent; round
// trips keep the kernel's microseconds as fractional milliseconds, since LAN
// round trips are mostly below one millisecond.
struct TCPConnectionSample {
    std::uint64_t txPackets = 0;  // segments sent, retransmissions included
    std::optional<std::uint64_t> txBytes;
    std::uint64_t txRetransmitPackets = 0;
    std::optional<std::uint64_t> txRetransmitBytes;
    std::optional<std::uint64_t> rxBytes;
    // Linux counts out-of-order arrivals in packets only: never filled there.
    std::optional<std::uint64_t> rxOutOfOrderBytes;
    double smoothedRTTMs = 0;
    // The kernel's own minimum round trip; Linux keeps no "current" one.
    std::optional<double> minimumRTTMs;
    std::uint32_t maxSegment = 0;

    friend bool operator==(const TCPConnectionSample&, const TCPConnectionSample&) = default;
};

}  // namespace kestrava
