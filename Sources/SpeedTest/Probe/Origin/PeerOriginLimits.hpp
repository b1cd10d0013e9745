#pragma once
#include <cstddef>
#include <cstdint>

namespace kestrava::detail {

// What one client can make an origin do towards its target, and the link's
// own time-outs.
struct PeerOriginLimits {
    PeerOriginLimits() = delete;

    static constexpr double connectTimeout = 5;              // control and data connections, seconds
    static constexpr int sendTimeoutSeconds = 10;            // a control write that makes no progress
    static constexpr int receiveTimeoutMs = 250;             // how often the reader looks at its stop flag
    static constexpr std::uint64_t frameNs = 5'000'000'000;  // rest of a frame once it began
    static constexpr std::uint32_t maxFrame = 65'536;
    static constexpr std::uint64_t cpuIntervalNs = 500'000'000;

    // Load engines alive at once on one link, each with at most this many workers.
    static constexpr std::size_t maxEngines = 4;
    static constexpr std::int64_t maxEngineWorkers = 16;
    static constexpr double minLoadTimeout = 0.05;
    static constexpr double maxLoadTimeout = 300;

    // Echoes waiting for their answer: pruned of stale ones above the first
    // figure, never more than the second.
    static constexpr std::size_t echoPruneAbove = 4096;
    static constexpr std::size_t echoPendingMax = 16'384;
    static constexpr std::uint64_t echoMaxAgeNs = 2'500'000'000;
    static constexpr std::int64_t echoMinSize = 16;
    static constexpr std::int64_t echoMaxSize = 1472;
};

}  // namespace kestrava::detail
