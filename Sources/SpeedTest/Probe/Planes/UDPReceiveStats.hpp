#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kestrava {

// What a UDP download receiver counts, packet by packet.
struct UDPReceiveStats {
    // Sequence numbers above this are not tested for duplicates.
    static constexpr std::uint32_t trackedSequences = 0xFFFFFF;

    std::int64_t unique = 0;
    std::int64_t duplicates = 0;
    std::int64_t outOfOrder = 0;
    std::uint64_t bytes = 0;  // of the unique packets
    std::optional<std::uint32_t> maxSeq;
    double jitterNs = 0;  // RFC 3550 estimate
    std::int64_t jitterSamples = 0;
    std::optional<std::uint64_t> firstArrivalNs;
    std::optional<std::uint64_t> lastArrivalNs;
    std::int64_t firstBytes = 0;
    std::vector<std::uint64_t> seen;                                     // bit (seq mod 64) of word (seq / 64)
    std::optional<std::pair<std::uint64_t, std::uint64_t>> lastInOrder;  // sent, received

    UDPReceiveStats() = default;
    // The bitmap sized up front for the expected packets.
    explicit UDPReceiveStats(std::int64_t expectedPackets);

    void add(std::uint32_t seq, std::uint64_t sentNs, std::uint64_t receivedNs, std::int64_t size);

    // Over the arrivals after the first; nothing for fewer than two packets.
    std::optional<double> receivedMbps() const;
    std::optional<double> jitterMs() const;
    std::optional<double> arrivalSeconds() const;
};

}  // namespace kestrava
