#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "ProbeServer/Protocol/UDPSummary.hpp"

namespace kestrava {

// Receive statistics of one UDP upload test: distinct packets, duplicates,
// reordering, RFC 3550 interarrival jitter over in-order packets, and the
// throughput between the first and the latest arrival. Not locked: its owner
// guards it.
struct UDPReceiveCounter {
    // Duplicates are tracked for sequence numbers below 2^26 (an 8 MiB bitmap).
    static constexpr std::uint32_t trackedSequences = 67'108'864;

    struct Transit {
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
        friend bool operator==(const Transit&, const Transit&) = default;
    };

    std::int64_t unique = 0;
    std::int64_t duplicates = 0;
    std::int64_t outOfOrder = 0;
    std::uint64_t bytes = 0;
    std::optional<std::uint32_t> maxSeq;
    double jitterNs = 0;
    std::int64_t jitterSamples = 0;
    std::optional<std::uint64_t> firstArrivalNs;
    std::optional<std::uint64_t> lastArrivalNs;
    std::int64_t firstBytes = 0;
    std::vector<std::uint64_t> seen;  // bit (s % 64) of word (s / 64)
    std::optional<Transit> lastInOrder;

    UDPReceiveCounter() = default;
    // Sizes the bitmap for the expected packets so that adding does not allocate.
    explicit UDPReceiveCounter(std::int64_t expectedPackets);

    // One arriving test packet: sequence number, sender's send time, our
    // arrival time (both uptime-clock nanoseconds) and its datagram size.
    void add(std::uint32_t seq, std::uint64_t sentNs, std::uint64_t receivedNs, std::int64_t size);

    // The figures, given how many packets the sender says it sent.
    UDPSummary summary(std::int64_t sent) const;
};

}  // namespace kestrava
