#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "ProbeServer/Protocol/DataDirection.hpp"

namespace kestrava {

// The outcome of a TCP throughput test. rx is what the probe received, tx
// what it sent; CPU figures are the whole host's use in percent.
struct TCPResultReport {
    struct Stream {
        std::int64_t stream = 0;
        DataDirection direction = DataDirection::download;
        std::uint64_t rxBytes = 0;
        std::uint64_t txBytes = 0;
        std::optional<std::uint64_t> retransmitPackets;
        std::optional<std::uint64_t> retransmitBytes;
        std::optional<double> rttMs;

        friend bool operator==(const Stream&, const Stream&) = default;
    };

    double seconds = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::optional<std::uint64_t> retransmitPackets;
    std::optional<std::uint64_t> retransmitBytes;
    std::optional<double> rttMinMs;
    std::optional<double> rttAvgMs;
    std::optional<double> cpuAvg;
    std::optional<double> cpuMax;
    std::vector<Stream> streams;
    bool stopped = false;

    friend bool operator==(const TCPResultReport&, const TCPResultReport&) = default;
};

}  // namespace kestrava
