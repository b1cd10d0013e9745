#include "ProbeServer/Engine/UDP/UDPReceiveCounter.hpp"

#include <algorithm>
#include <cstdlib>

namespace kestrava {

UDPReceiveCounter::UDPReceiveCounter(std::int64_t expectedPackets) {
    if (expectedPackets >= 1) {
        const auto capped = std::min<std::int64_t>(expectedPackets, trackedSequences);
        seen.assign(static_cast<std::size_t>(capped / 64 + 1), 0);
    }
}

void UDPReceiveCounter::add(std::uint32_t seq, std::uint64_t sentNs, std::uint64_t receivedNs, std::int64_t size) {
    if (seq < trackedSequences) {
        const std::size_t word = seq / 64;
        const std::uint64_t bit = std::uint64_t{1} << (seq % 64);
        if (word >= seen.size()) seen.resize(word + 1, 0);
        if (seen[word] & bit) {
            ++duplicates;
            return;
        }
        seen[word] |= bit;
    }

    size = std::max<std::int64_t>(size, 0);
    ++unique;
    bytes += static_cast<std::uint64_t>(size);
    if (!firstArrivalNs) {
        firstArrivalNs = receivedNs;
        firstBytes = size;
    }
    lastArrivalNs = receivedNs;

    if (!maxSeq || seq >= *maxSeq) {
        maxSeq = seq;
        if (lastInOrder) {
            // Clocks of two hosts: only differences of transit times mean
            // anything, and they may wrap; take them modulo 2^64 as signed.
            const std::uint64_t transit = receivedNs - sentNs;
            const std::uint64_t previous = lastInOrder->received - lastInOrder->sent;
            const auto d = static_cast<std::int64_t>(transit - previous);
            const double magnitude = d < 0 ? -static_cast<double>(d) : static_cast<double>(d);
            jitterNs += (magnitude - jitterNs) / 16.0;
            ++jitterSamples;
        }
        lastInOrder = Transit{sentNs, receivedNs};
    } else {
        ++outOfOrder;
    }
}

UDPSummary UDPReceiveCounter::summary(std::int64_t sent) const {
    UDPSummary s;
    s.sent = sent;
    s.received = unique;
    s.lost = std::max<std::int64_t>(sent - unique, 0);
    s.duplicates = duplicates;
    s.outOfOrder = outOfOrder;
    if (jitterSamples >= 1) s.jitterMs = jitterNs / 1e6;
    if (firstArrivalNs && lastArrivalNs && *lastArrivalNs > *firstArrivalNs)
        s.seconds = static_cast<double>(*lastArrivalNs - *firstArrivalNs) / 1e9;
    if (unique > 1 && s.seconds && *s.seconds > 0)
        s.mbps = static_cast<double>(bytes - static_cast<std::uint64_t>(firstBytes)) * 8.0 / *s.seconds / 1e6;
    return s;
}

}  // namespace kestrava
