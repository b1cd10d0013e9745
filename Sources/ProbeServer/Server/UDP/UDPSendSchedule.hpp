#pragma once
#include <cstdint>

#include "ProbeServer/Protocol/UDPParams.hpp"

namespace kestrava {

// When each packet of a UDP download is due. Every due time is computed from
// the start, so rounding never accumulates; a sender that falls more than
// 5 ms behind moves the rest of the schedule by its lateness instead of
// bursting to catch up.
struct UDPSendSchedule {
    static constexpr std::uint64_t firstDelayNs = 1'000'000;  // the first packet leaves 1 ms after the start
    static constexpr std::uint64_t graceNs = 500'000'000;     // sending ends at the latest 0.5 s after the plan
    static constexpr std::uint64_t shiftAfterNs = 5'000'000;  // lateness beyond which the schedule moves
    static constexpr std::uint64_t spinNs = 20'000;           // the last part of every wait is spun

    std::uint64_t startNs = 0;
    double intervalNs = 0;
    std::int64_t count = 1;
    std::uint64_t hardEndNs = 0;
    std::uint64_t shiftNs = 0;

    // The schedule of a download that begins at nowNs.
    static UDPSendSchedule make(const UDPParams& params, std::uint64_t nowNs) noexcept;

    // start + shift + i × interval, rounded to the nearest nanosecond.
    std::uint64_t due(std::int64_t index) const noexcept;
    // The packet due at dueNs went out at nowNs: late by more than 5 ms moves
    // all later due times by the lateness.
    void noteSent(std::uint64_t dueNs, std::uint64_t nowNs) noexcept;

    // Sleeps on the monotonic clock (absolute time) until 20 µs before the
    // deadline, then spins on the uptime clock until it is reached.
    static void waitUntil(std::uint64_t deadlineNs) noexcept;
};

}  // namespace kestrava
