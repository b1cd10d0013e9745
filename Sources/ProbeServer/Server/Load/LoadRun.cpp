#include "ProbeServer/Server/Load/LoadRun.hpp"

#include <algorithm>

namespace kestrava {

bool LoadRun::takePlace() noexcept {
    std::int64_t current = active.load();
    for (;;) {
        if (current >= maxConnections) return false;
        if (active.compare_exchange_weak(current, current + 1)) break;
    }
    const std::int64_t now = current + 1;
    std::int64_t highest = peak.load();
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {}
    return true;
}

LoadCounters LoadRun::counters() const noexcept {
    LoadCounters c;
    // A place is taken before the admission byte goes out and the connection is
    // counted as accepted after it: read active first and never report more
    // active connections than accepted ones.
    const std::int64_t held = active.load();
    c.peak = peak.load();
    c.accepted = accepted.load();
    c.active = std::min<std::int64_t>(held, static_cast<std::int64_t>(c.accepted));
    c.rejected = rejected.load();
    c.closedByClient = closedByClient.load();
    c.dropped = dropped.load();
    c.requests = requests.load();
    c.rxBytes = rxBytes.load();
    c.txBytes = txBytes.load();
    return c;
}

}  // namespace kestrava
