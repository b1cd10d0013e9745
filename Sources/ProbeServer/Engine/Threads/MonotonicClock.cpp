#include "ProbeServer/Engine/Threads/MonotonicClock.hpp"

#include <limits>

namespace kestrava {

namespace {

std::uint64_t scale(std::uint64_t value, std::uint32_t numerator, std::uint32_t denominator) noexcept {
    if (denominator == 0) denominator = 1;
    if (numerator == denominator) return value;
    unsigned __int128 product = static_cast<unsigned __int128>(value) * numerator;
    unsigned __int128 quotient = product / denominator;
    if (quotient > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(quotient);
}

}  // namespace

MonotonicClock::Timebase MonotonicClock::timebase() noexcept {
    // CLOCK_MONOTONIC counts nanoseconds.
    static const Timebase base{1, 1};
    return base;
}

std::uint64_t MonotonicClock::nanoseconds(std::uint64_t ticks, Timebase base) noexcept {
    return scale(ticks, base.numerator, base.denominator);
}

std::uint64_t MonotonicClock::ticks(std::uint64_t nanoseconds, Timebase base) noexcept {
    if (base.numerator == 0) return 0;
    return scale(nanoseconds, base.denominator == 0 ? 1 : base.denominator, base.numerator);
}

}  // namespace kestrava
