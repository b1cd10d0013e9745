#pragma once
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"

#include <algorithm>
#include <chrono>

namespace kestrava {

// The configuration's time-outs (seconds, as set) as durations, converted
// once when the server starts. Each is bounded so that adding it to the
// current instant cannot overflow; not-a-number and negative ones are zero.
struct ServerTimeouts {
    Duration idle;             // a silent control session
    Duration firstRequest;     // the first frame after the preamble
    Duration dataConnections;  // a TCP test's data connections after "ready"
    Duration preamble;         // at most an hour
    Duration controlWrite;     // one whole message to a control client, at most an hour
    Duration stopWait;         // stop() waiting for the threads
    Duration loadKeepalive;    // a load test's silent control connection, at least 0.1 s

    static ServerTimeouts of(const ProbeServer::Configuration& c) noexcept {
        constexpr double longest = 1e7;  // seconds: about four months
        constexpr double hour = 3600;
        const auto within = [](double seconds, double limit) { return durationFromSeconds(std::min(seconds, limit)); };
        return {
            within(c.idleTimeout, longest),
            within(c.timeouts.firstRequest, longest),
            within(c.timeouts.dataConnections, longest),
            within(c.timeouts.preamble, hour),
            within(c.timeouts.controlWrite, hour),
            within(c.timeouts.stopWait, longest),
            std::max<Duration>(within(c.loadKeepaliveTimeout, longest), std::chrono::milliseconds(100)),
        };
    }
};

}  // namespace kestrava
