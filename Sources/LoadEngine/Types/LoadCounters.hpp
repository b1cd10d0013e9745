#pragma once
#include <cstdint>

#include "LoadEngine/Types/LoadFailureCounts.hpp"

namespace kestrava::load {

// A worker's running totals since the engine started.
struct LoadCounters {
    std::uint64_t attempts = 0;     // connects started
    std::uint64_t established = 0;  // handshakes completed
    std::uint64_t accepted = 0;     // accepted by the probe
    std::uint64_t closedByApp = 0;  // ended by the engine itself
    std::uint64_t responses = 0;    // 'R' responses received
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;  // every frame but the opening
    LoadFailureCounts failures;

    void add(const LoadCounters& other) noexcept;

    friend bool operator==(const LoadCounters&, const LoadCounters&) = default;
};

}  // namespace kestrava::load
