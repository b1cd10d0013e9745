#pragma once
#include <cstdint>
#include <mutex>

#include "Platform/UptimeClock.hpp"

namespace kestrava {

// The time during which at least one request of a phase's workers was in
// flight: the union of their request spans. Readings of the uptime clock,
// taken by the caller.
class ActivityClock {
public:
    struct State {
        int active = 0;          // requests in flight now
        UptimeInstant since{};   // when active last rose from 0
        Duration accumulated{};  // earlier spans
    };

    ActivityClock() = default;
    ActivityClock(const ActivityClock&) = delete;
    ActivityClock& operator=(const ActivityClock&) = delete;

    void begin(UptimeInstant now);
    // Without a matching begin nothing changes.
    void end(UptimeInstant now);
    double activeSeconds(UptimeInstant now) const;
    State state() const;

private:
    mutable std::mutex mutex_;
    State state_;
};

}  // namespace kestrava
