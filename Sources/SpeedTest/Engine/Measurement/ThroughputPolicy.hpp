#pragma once
#include <concepts>
#include <cstdint>

namespace kestrava {

// What a throughput policy says at one tick of a transfer phase.
struct ThroughputTick {
    double mbps = 0;        // the figure to show now
    double windowMbps = 0;  // the moving window
    int connections = 1;    // workers that should run
    bool done = false;      // the phase may end now
    bool operator==(const ThroughputTick&) const = default;
};

// The phase's figure when it ends.
struct ThroughputFinal {
    double mbps = 0;
    double measuredSeconds = 0;
    bool operator==(const ThroughputFinal&) const = default;
};

// Decides, tick by tick, what a phase reports, how many workers it runs and
// when it may end; the transfer-phase runner ticks its own copy.
template <class P>
concept ThroughputPolicy = std::copy_constructible<P> &&
    requires(P policy, double elapsed, std::uint64_t bytes, double activeSeconds, int workers) {
    { policy.tick(elapsed, bytes, activeSeconds, workers) } -> std::same_as<ThroughputTick>;
    { policy.final(elapsed, bytes) } -> std::same_as<ThroughputFinal>;
};

}  // namespace kestrava
