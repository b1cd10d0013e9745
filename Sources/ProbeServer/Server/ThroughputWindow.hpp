#pragma once
#include "Platform/UptimeClock.hpp"

#include <cstdint>
#include <deque>
#include <utility>

namespace kestrava {

// Turns cumulative byte counts into live rates over about the last second.
struct ThroughputWindow {
    struct Sample {
        UptimeInstant at{};
        std::uint64_t rx = 0;
        std::uint64_t tx = 0;
    };
    std::deque<Sample> samples;

    // Appends the sample, drops samples older than 1 s while more than two
    // remain, and returns (rx, tx) in megabits per second over the window;
    // both 0 with a single sample or no time between oldest and now.
    std::pair<double, double> add(UptimeInstant now, std::uint64_t rx, std::uint64_t tx);
};

}  // namespace kestrava
