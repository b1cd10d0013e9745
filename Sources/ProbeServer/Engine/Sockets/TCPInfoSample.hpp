#pragma once
#include <cstdint>
#include <optional>

namespace kestrava {

// One reading of the kernel's statistics of a TCP connection (TCP_INFO, plus
// SIOCOUTQ for the send queue). A field the running kernel does not report is
// absent; the current round-trip time (a single latest sample) is one Linux
// never reports, only the smoothed one. Round trips keep the kernel's
// microsecond precision: on a LAN they are often below a millisecond.
struct TCPInfoSample {
    std::uint64_t txPackets = 0;                     // data segments sent
    std::optional<std::uint64_t> txBytes;            // bytes sent, retransmissions included
    std::uint64_t txRetransmitPackets = 0;           // segments retransmitted
    std::optional<std::uint64_t> txRetransmitBytes;  // bytes retransmitted
    std::optional<std::uint64_t> rxBytes;            // bytes received
    double smoothedRTTMs = 0;                        // smoothed round-trip time, ms
    std::optional<double> currentRTTMs;              // absent on Linux
    std::uint32_t sendBufferBytes = 0;               // bytes not yet acknowledged by the peer

    // nullopt for a descriptor that is closed, not TCP, or when the query fails.
    static std::optional<TCPInfoSample> read(int fd) noexcept;

    friend bool operator==(const TCPInfoSample&, const TCPInfoSample&) = default;
};

}  // namespace kestrava
