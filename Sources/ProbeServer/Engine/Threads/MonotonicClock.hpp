#pragma once
#include <cstdint>

namespace kestrava {

// Kernel packet timestamps in the uptime clock's nanoseconds. On Linux the
// monotonic timestamps are already nanoseconds (a time base of 1/1); the
// general conversion stays so that a different base converts exactly.
struct MonotonicClock {
    MonotonicClock() = delete;

    struct Timebase {
        std::uint32_t numerator = 1;
        std::uint32_t denominator = 1;
    };

    // Read once, kept for the life of the process.
    static Timebase timebase() noexcept;

    static std::uint64_t nanoseconds(std::uint64_t ticks) noexcept { return nanoseconds(ticks, timebase()); }
    // ticks × numerator ÷ denominator, exact; a denominator of 0 counts as 1;
    // a result beyond 64 bits is held at the largest value.
    static std::uint64_t nanoseconds(std::uint64_t ticks, Timebase base) noexcept;
    // The inverse, for sleeping until a deadline given in nanoseconds.
    static std::uint64_t ticks(std::uint64_t nanoseconds, Timebase base) noexcept;
    static std::uint64_t ticks(std::uint64_t nanoseconds) noexcept { return ticks(nanoseconds, timebase()); }
};

}  // namespace kestrava
