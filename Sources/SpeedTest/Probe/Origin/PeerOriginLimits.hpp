#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "Platform/UptimeClock.hpp"

namespace kestrava::detail {

// What one client can make an origin do towards its target, and the link's
// own time-outs.
struct PeerOriginLimits {
    PeerOriginLimits() = delete;

    static constexpr double connectTimeout = 5;                 // control and data connections, seconds
    static constexpr int sendTimeoutSeconds = 10;               // a control write that makes no progress
    static constexpr int receiveTimeoutMs = 250;                // how often the reader looks at its stop flag
    static constexpr Duration frame = std::chrono::seconds(5);  // rest of a frame once it began
    static constexpr std::uint32_t maxFrame = 65'536;
    static constexpr Duration cpuInterval = std::chrono::milliseconds(500);
    // The control connection to the target carries nothing while the client
    // only asks for echoes: a keepalive after this much silence, so that the
    // target does not end it as idle while the link is in use.
    static constexpr Duration targetKeepalive = std::chrono::seconds(1);

    // Load engines alive at once on one link, each with at most this many workers.
    static constexpr std::size_t maxEngines = 4;
    static constexpr std::int64_t maxEngineWorkers = 16;
    static constexpr double minLoadTimeout = 0.05;
    static constexpr double maxLoadTimeout = 300;

    // Echoes waiting for their answer: pruned of stale ones above the first
    // figure, never more than the second.
    static constexpr std::size_t echoPruneAbove = 4096;
    static constexpr std::size_t echoPendingMax = 16'384;
    static constexpr Duration echoMaxAge = std::chrono::milliseconds(2'500);
    static constexpr std::int64_t echoMinSize = 16;
    static constexpr std::int64_t echoMaxSize = 1472;
};

}  // namespace kestrava::detail
