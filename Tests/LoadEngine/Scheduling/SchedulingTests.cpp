#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "LoadEngine/Scheduling/LoadTimerHeap.hpp"
#include "LoadEngine/Scheduling/LoadTokenBucket.hpp"

namespace kestrava::load {
namespace {

using std::chrono::milliseconds;
constexpr auto ms = milliseconds(1);
constexpr UptimeInstant start(std::chrono::seconds(1'000));

TEST(LoadTokenBucket, GrantsNothingBeforeARateIsSet) {
    LoadTokenBucket bucket;
    EXPECT_EQ(bucket.take(5, start), 0);
    EXPECT_EQ(bucket.nextTokenAt(start), UptimeInstant::max());
}

TEST(LoadTokenBucket, StaggeredFirstTokenAndTwentyMillisecondsOfCapacity) {
    LoadTokenBucket bucket;
    bucket.setRate(100, start, 0.25);
    EXPECT_DOUBLE_EQ(bucket.capacity, 2);
    EXPECT_EQ(bucket.take(1, start), 0);
    const UptimeInstant first = bucket.nextTokenAt(start);
    EXPECT_NEAR(static_cast<double>((first - start).count()), 7.5e6, 2);
    EXPECT_EQ(bucket.take(1, first - std::chrono::microseconds(1)), 0);
    EXPECT_EQ(bucket.take(1, first), 1);
    // An idle second fills it to its capacity only.
    EXPECT_EQ(bucket.take(100, first + 1'000 * ms), 2);
}

TEST(LoadTokenBucket, SlowRatesHoldOneTokenAfterAnIdleMinute) {
    LoadTokenBucket bucket;
    bucket.setRate(10, start, 1);
    EXPECT_DOUBLE_EQ(bucket.capacity, 1);
    EXPECT_EQ(bucket.take(1, start), 1);
    const UptimeInstant later = start + 60'000 * ms;
    EXPECT_EQ(bucket.take(10, later), 1);
    EXPECT_EQ(bucket.take(1, later + 99 * ms), 0);
    EXPECT_EQ(bucket.take(1, later + 100 * ms), 1);
}

TEST(LoadTokenBucket, NewRatesKeepTokensCutToTheNewCapacity) {
    LoadTokenBucket bucket;
    bucket.setRate(1'000, start, 20);  // capacity 20
    EXPECT_DOUBLE_EQ(bucket.tokens, 20);
    bucket.setRate(100, start, 0);  // capacity 2: the initial tokens are not used again
    EXPECT_DOUBLE_EQ(bucket.tokens, 2);
    bucket.setRate(0, start + ms, 5);
    EXPECT_EQ(bucket.take(1, start + 10 * ms), 0);
    EXPECT_EQ(bucket.nextTokenAt(start + 10 * ms), UptimeInstant::max());
    bucket.setRate(std::numeric_limits<double>::quiet_NaN(), start + 20 * ms, 0);
    EXPECT_EQ(bucket.rate, 0);
}

TEST(LoadTokenBucket, ATokenTooFarAwayForTheClockIsNever) {
    LoadTokenBucket bucket;
    bucket.setRate(1e-300, start, 0);
    EXPECT_EQ(bucket.nextTokenAt(start), UptimeInstant::max());
    bucket.setRate(std::ldexp(1.0, -20), start, 0);  // a token in 2^20 s, about 12 days
    EXPECT_EQ(bucket.nextTokenAt(start), start + std::chrono::seconds(1 << 20) + Duration(1));
}

TEST(LoadTokenBucket, GrantsFollowTheRateOverTime) {
    LoadTokenBucket bucket;
    bucket.setRate(2'000, start, 1);
    std::int64_t granted = 0;
    for (UptimeInstant t = start; t <= start + 1'000 * ms; t += std::chrono::microseconds(500))
        granted += bucket.take(1'000, t);
    EXPECT_NEAR(granted, 2'001, 2);
}

TEST(LoadTimerHeap, PopsInDeadlineOrder) {
    LoadTimerHeap heap;
    std::mt19937 random(3);
    std::vector<UptimeInstant> deadlines;
    for (int i = 0; i < 500; ++i) {
        const UptimeInstant d = start + Duration(random() % 200);  // many equal deadlines
        deadlines.push_back(d);
        heap.push({d, i, static_cast<std::uint32_t>(i + 1)});
    }
    std::sort(deadlines.begin(), deadlines.end());
    for (UptimeInstant d : deadlines) {
        ASSERT_EQ(heap.earliest(), d);
        const auto e = heap.pop();
        EXPECT_EQ(e.deadline, d);
        EXPECT_EQ(e.serial, static_cast<std::uint32_t>(e.slot + 1));
    }
    EXPECT_TRUE(heap.empty());
    EXPECT_FALSE(heap.earliest());
}

}  // namespace
}  // namespace kestrava::load
