#include "ProbeServer/Engine/Threads/MonotonicClock.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kestrava {
namespace {

TEST(MonotonicClock, ConvertsTicksWithTheTimeBase) {
    struct Case {
        std::uint64_t ticks;
        MonotonicClock::Timebase base;
        std::uint64_t nanoseconds;
    };
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {3, {125, 3}, 125},
        {123456789, {1, 1}, 123456789},
        {max, {1, 1}, max},
        {10, {7, 0}, 70},          // a denominator of 0 counts as 1
        {max / 2, {125, 3}, max},  // beyond 64 bits: held at the largest value
        {0x1'0000'0000'0000ull, {1000, 1000}, 0x1'0000'0000'0000ull},
        {0x4000'0000'0000'0000ull, {3, 4}, 0x3000'0000'0000'0000ull},  // product beyond 64 bits, result exact
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonotonicClock::nanoseconds(c.ticks, c.base), c.nanoseconds)
            << c.ticks << " × " << c.base.numerator << "/" << c.base.denominator;
}

TEST(MonotonicClock, OnLinuxTicksAreNanoseconds) {
    EXPECT_EQ(MonotonicClock::nanoseconds(987654321), 987654321u);
    EXPECT_EQ(MonotonicClock::ticks(987654321), 987654321u);
    EXPECT_EQ(MonotonicClock::ticks(125, {125, 3}), 3u);
}

}  // namespace
}  // namespace kestrava
