#pragma once
#include <chrono>
#include <cstdint>

#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Protocol/UDPParams.hpp"

namespace kestrava {

// When each packet of a UDP download is due. Every due time is computed from
// the start, so rounding never accumulates; a sender that falls more than
// 5 ms behind moves the rest of the schedule by its lateness instead of
// bursting to catch up.
struct UDPSendSchedule {
    // Nanoseconds with a fraction: due times are rounded only once, at the end.
    using Interval = std::chrono::duration<double, Duration::period>;

    static constexpr Duration firstDelay =
        std::chrono::milliseconds(1);  // the first packet leaves 1 ms after the start
    static constexpr Duration grace =
        std::chrono::milliseconds(500);  // sending ends at the latest 0.5 s after the plan
    static constexpr Duration shiftAfter = std::chrono::milliseconds(5);  // lateness beyond which the schedule moves
    static constexpr Duration spin = std::chrono::microseconds(20);       // the last part of every wait is spun

    UptimeInstant start{};
    Interval interval{0};
    std::int64_t count = 1;
    UptimeInstant hardEnd{};
    Duration shift{0};

    // The schedule of a download that begins now.
    static UDPSendSchedule make(const UDPParams& params, UptimeInstant now) noexcept;

    // start + shift + i × interval, rounded to the nearest nanosecond.
    UptimeInstant due(std::int64_t index) const noexcept;
    // The packet due then went out now: late by more than 5 ms moves all
    // later due times by the lateness.
    void noteSent(UptimeInstant due, UptimeInstant now) noexcept;

    // Sleeps on the monotonic clock (absolute time) until 20 µs before the
    // deadline, then spins on the uptime clock until it is reached.
    static void waitUntil(UptimeInstant deadline) noexcept;
};

}  // namespace kestrava
