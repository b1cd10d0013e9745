#pragma once
#include <cstdint>

namespace kestrava {

// Waiting until a deadline of the uptime clock, precisely enough for paced
// UDP sending.
struct PreciseClock {
    PreciseClock() = delete;

    static constexpr std::uint64_t spinNanoseconds = 20'000;

    // With more than 20 µs left, one absolute sleep for the whole remainder;
    // then (and with 20 µs or less) a spin up to the deadline.
    static void wait(std::uint64_t untilNs) noexcept;
};

}  // namespace kestrava
