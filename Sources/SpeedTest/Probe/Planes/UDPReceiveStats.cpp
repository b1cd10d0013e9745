#include "SpeedTest/Probe/Planes/UDPReceiveStats.hpp"

#include <cmath>

namespace kestrava {

UDPReceiveStats::UDPReceiveStats(std::int64_t expectedPackets) {
    if (expectedPackets < 1) return;
    if (expectedPackets < static_cast<std::int64_t>(trackedSequences) + 1)
        seen.assign(static_cast<std::size_t>(expectedPackets / 64 + 1), 0);
    else
        seen.assign(262'145, 0);
}

void UDPReceiveStats::add(std::uint32_t seq, std::uint64_t sentNs, std::uint64_t receivedNs, std::int64_t size) {
    if (seq <= trackedSequences) {
        const std::size_t word = seq / 64;
        const std::uint64_t bit = std::uint64_t{1} << (seq % 64);
        if (seen.size() < word + 1) seen.resize(word + 1, 0);
        if (seen[word] & bit) {
            ++duplicates;
            return;
        }
        seen[word] |= bit;
    }
    ++unique;
    bytes += static_cast<std::uint64_t>(size);
    if (!firstArrivalNs) {
        firstArrivalNs = receivedNs;
        firstBytes = size;
    }
    lastArrivalNs = receivedNs;
    if (maxSeq && seq < *maxSeq) {
        ++outOfOrder;
        return;
    }
    maxSeq = seq;
    if (lastInOrder) {
        const auto d = static_cast<std::int64_t>((receivedNs - lastInOrder->second) - (sentNs - lastInOrder->first));
        jitterNs += (std::fabs(static_cast<double>(d)) - jitterNs) * 0.0625;
        ++jitterSamples;
    }
    lastInOrder = std::pair(sentNs, receivedNs);
}

std::optional<double> UDPReceiveStats::receivedMbps() const {
    if (unique < 2 || !firstArrivalNs || !lastArrivalNs || *lastArrivalNs <= *firstArrivalNs) return std::nullopt;
    const double seconds = static_cast<double>(*lastArrivalNs - *firstArrivalNs) / 1e9;
    return static_cast<double>(bytes - static_cast<std::uint64_t>(firstBytes)) * 8.0 / seconds / 1e6;
}

std::optional<double> UDPReceiveStats::jitterMs() const {
    if (jitterSamples <= 0) return std::nullopt;
    return jitterNs / 1e6;
}

std::optional<double> UDPReceiveStats::arrivalSeconds() const {
    if (!firstArrivalNs || !lastArrivalNs || *lastArrivalNs <= *firstArrivalNs) return std::nullopt;
    return static_cast<double>(*lastArrivalNs - *firstArrivalNs) / 1e9;
}

}  // namespace kestrava
