#pragma once
#include <cstdint>
#include <mutex>

namespace kestrava {

// The time during which at least one request of a phase's workers was in
// flight: the union of their request spans. Readings of the uptime clock in
// nanoseconds, taken by the caller.
class ActivityClock {
public:
    struct State {
        int active = 0;                 // requests in flight now
        std::uint64_t since = 0;        // when active last rose from 0
        std::uint64_t accumulated = 0;  // ns of earlier spans
    };

    ActivityClock() = default;
    ActivityClock(const ActivityClock&) = delete;
    ActivityClock& operator=(const ActivityClock&) = delete;

    void begin(std::uint64_t now);
    // Without a matching begin nothing changes.
    void end(std::uint64_t now);
    double activeSeconds(std::uint64_t now) const;
    State state() const;

private:
    mutable std::mutex mutex_;
    State state_;
};

}  // namespace kestrava
