#include <gtest/gtest.h>

#include <chrono>

#include "ProbeServer/Engine/UDP/PerIPRateLimiter.hpp"

using namespace kestrava;

namespace {
constexpr Duration second = std::chrono::seconds(1);
constexpr UptimeInstant at(Duration d) { return UptimeInstant(d); }
}  // namespace

TEST(PerIPRateLimiter, BurstThenOneTokenPerInterval) {
    PerIPRateLimiter discovery(5, 10);
    const UptimeInstant t0 = at(100 * second);
    int answered = 0;
    for (int i = 0; i < 12; ++i) answered += discovery.allow(0x0A000001, t0);
    EXPECT_EQ(answered, 10);
    EXPECT_TRUE(discovery.allow(0x0A000001, t0 + second / 5));  // one token regained
    EXPECT_FALSE(discovery.allow(0x0A000001, t0 + second / 5));
    // Another source has its own bucket.
    EXPECT_TRUE(discovery.allow(0x0A000002, t0));
    // Refill is capped at the burst.
    int later = 0;
    for (int i = 0; i < 20; ++i) later += discovery.allow(0x0A000001, t0 + 100 * second);
    EXPECT_EQ(later, 10);
    // A clock reading from the past neither refills nor moves the bucket back.
    EXPECT_FALSE(discovery.allow(0x0A000001, t0));
    EXPECT_EQ(discovery.buckets.at(0x0A000001).last, t0 + 100 * second);
}

TEST(PerIPRateLimiter, TableStaysBounded) {
    PerIPRateLimiter echo(1000, 1000);
    const UptimeInstant t0 = at(50 * second);
    // 4,096 sources, half of them idle for more than a second.
    for (std::uint32_t a = 0; a < 2048; ++a) echo.allow(a, t0);
    for (std::uint32_t a = 2048; a < 4096; ++a) echo.allow(a, t0 + 2 * second);
    ASSERT_EQ(echo.buckets.size(), 4096u);
    EXPECT_TRUE(echo.allow(99'999, t0 + 2 * second));
    EXPECT_EQ(echo.buckets.size(), 2049u);  // the idle half is gone
    EXPECT_FALSE(echo.buckets.contains(0));
    EXPECT_TRUE(echo.buckets.contains(4095));

    // None idle: the table stays as it is and newcomers share one bucket,
    // however many of them there are.
    PerIPRateLimiter busy(5, 10);
    for (std::uint32_t a = 0; a < 4096; ++a) busy.allow(a, t0);
    ASSERT_EQ(busy.buckets.size(), 4096u);
    int newcomers = 0;
    for (std::uint32_t a = 0; a < 5000; ++a)
        newcomers += busy.allow(100'000 + a, t0 + a * std::chrono::microseconds(1));
    EXPECT_EQ(newcomers, 10);  // one burst for all 5,000 (5 µs of refill is no token)
    EXPECT_EQ(busy.buckets.size(), 4096u);
    EXPECT_FALSE(busy.buckets.contains(100'000));
    // The known sources keep their own buckets meanwhile.
    EXPECT_TRUE(busy.allow(0, t0 + second / 100));
    EXPECT_NEAR(busy.buckets.at(0).tokens, 8.05, 1e-9);  // 10 ms of refill
    // The shared bucket refills at the rate.
    EXPECT_TRUE(busy.allow(200'000, t0 + second / 5 + std::chrono::milliseconds(5)));
    EXPECT_FALSE(busy.allow(200'001, t0 + second / 5 + std::chrono::milliseconds(5)));
    // Once the old buckets are idle, a newcomer gets a bucket of its own again.
    EXPECT_TRUE(busy.allow(300'000, t0 + 3 * second));
    EXPECT_TRUE(busy.buckets.contains(300'000));
    EXPECT_LT(busy.buckets.size(), 4096u);

    // A known source never triggers pruning.
    PerIPRateLimiter known(5, 10);
    for (std::uint32_t a = 0; a < 4096; ++a) known.allow(a, t0);
    known.allow(7, t0 + 10 * second);
    EXPECT_EQ(known.buckets.size(), 4096u);
}

TEST(PerIPRateLimiter, ASmallTableBoundsAForgedSourceFlood) {
    // Each of 5,000 sources asks 3 times within one second.
    PerIPRateLimiter limiter(5, 10, 64);
    const UptimeInstant t0 = at(10 * second);
    int answered = 0;
    for (int round = 0; round < 3; ++round)
        for (std::uint32_t a = 0; a < 5000; ++a) answered += limiter.allow(0x7F000000u + a, t0 + round * second / 4);
    EXPECT_EQ(limiter.buckets.size(), 64u);
    // 64 sources with their own 3 answers, and one shared burst plus what it
    // regains in half a second (2.5 tokens).
    EXPECT_EQ(answered, 64 * 3 + 10 + 2);
}

TEST(PerIPRateLimiter, IdleTimeIsTheRefillTimeAtLeastOneSecond) {
    const UptimeInstant t0 = at(50 * second);
    struct Case {
        double rate;
        double burst;
        Duration age;      // of the old buckets when the newcomer arrives
        std::size_t left;  // buckets after the newcomer
    };
    const Case cases[] = {
        {5, 10, 2 * second - Duration(1), 4096},  // refill takes 2 s: none idle, the newcomer shares
        {5, 10, 2 * second, 2049},                // the older half is idle
        {1000, 1000, second, 2049},               // at least one second
        {0, 10, 1000 * second, 4096},             // no rate: never refills, so never idle
    };
    for (const auto& c : cases) {
        PerIPRateLimiter limiter(c.rate, c.burst);
        for (std::uint32_t a = 0; a < 2048; ++a) limiter.allow(a, t0);
        for (std::uint32_t a = 2048; a < 4096; ++a) limiter.allow(a, t0 + c.age);
        ASSERT_EQ(limiter.buckets.size(), 4096u);
        EXPECT_TRUE(limiter.allow(99'999, t0 + c.age)) << c.rate << " / " << c.burst;
        EXPECT_EQ(limiter.buckets.size(), c.left) << c.rate << " / " << c.burst;
    }
}
