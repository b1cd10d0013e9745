#pragma once
#include <chrono>

#include "Platform/UptimeClock.hpp"

namespace kestrava {

// Waiting until a deadline of the uptime clock, precisely enough for paced
// UDP sending.
struct PreciseClock {
    PreciseClock() = delete;

    static constexpr Duration spin = std::chrono::microseconds(20);

    // With more than 20 µs left, one absolute sleep for the whole remainder;
    // then (and with 20 µs or less) a spin up to the deadline.
    static void wait(UptimeInstant until) noexcept;
};

}  // namespace kestrava
