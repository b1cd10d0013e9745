#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "LoadEngine/Histogram/LatencyHistogram.hpp"

namespace kestrava::load {
namespace {

constexpr std::uint64_t ms = 1'000'000;

TEST(LatencyHistogram, SamplesOutsideTheRangeAreClampedEverywhere) {
    LatencyHistogram low;
    low.record(500);
    auto s = low.summary();
    ASSERT_TRUE(s);
    for (double v : {s->minMs, s->meanMs, s->p50Ms, s->p90Ms, s->p95Ms, s->p99Ms, s->maxMs}) EXPECT_DOUBLE_EQ(v, 0.001);

    LatencyHistogram high;
    high.record(120'000 * ms);
    s = high.summary();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->maxMs, 60'000);
    EXPECT_DOUBLE_EQ(s->p99Ms, 60'000);
    EXPECT_DOUBLE_EQ(high.sum(), 60e9);
    EXPECT_EQ(LatencyHistogram::bucketIndex(120'000 * ms), LatencyHistogram::bucketIndex(60'000 * ms));
    EXPECT_LT(LatencyHistogram::bucketIndex(60'000 * ms), LatencyHistogram::bucketCount);
}

TEST(LatencyHistogram, OneSampleReadsExactlyItself) {
    LatencyHistogram h;
    h.record(5 * ms);
    const auto s = h.summary();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->count, 1);
    EXPECT_DOUBLE_EQ(s->p50Ms, 5);
    EXPECT_DOUBLE_EQ(s->p99Ms, 5);
    EXPECT_DOUBLE_EQ(s->meanMs, 5);
}

TEST(LatencyHistogram, PercentilesWalkTheRanks) {
    LatencyHistogram h;
    for (std::uint64_t v : {1 * ms, 2 * ms, 3 * ms}) h.record(v);
    const double fractions[] = {0.5, 0.9, 0.95, 0.99};
    const auto p = h.percentiles(fractions);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_DOUBLE_EQ(p[0],
                     static_cast<double>(LatencyHistogram::bucketMidpoint(LatencyHistogram::bucketIndex(2 * ms))));
    EXPECT_NEAR(p[0], 2e6, 2e6 * 0.008);
    for (int i = 1; i < 4; ++i) EXPECT_DOUBLE_EQ(p[i], 3e6);  // midpoint lowered to the maximum
    const auto s = h.summary();
    EXPECT_DOUBLE_EQ(s->minMs, 1);
    EXPECT_DOUBLE_EQ(s->meanMs, 2);
    EXPECT_DOUBLE_EQ(s->maxMs, 3);
}

TEST(LatencyHistogram, ResolutionStaysWithinOneSubBucketOverTheRange) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        const double exponent = std::uniform_real_distribution<double>(3, 10.7)(random);
        const auto v = static_cast<std::uint64_t>(std::pow(10.0, exponent));
        const auto index = LatencyHistogram::bucketIndex(v);
        ASSERT_LT(index, LatencyHistogram::bucketCount);
        const double mid = static_cast<double>(LatencyHistogram::bucketMidpoint(index));
        EXPECT_LT(std::abs(mid - static_cast<double>(v)) / static_cast<double>(v), 0.008) << v;
    }
    // The octave of 1 µs: its first sub-buckets (below 1 µs) stay empty.
    EXPECT_EQ(LatencyHistogram::bucketIndex(1'000), 128u * 0 + ((1'000 >> 2) & 127));
    EXPECT_EQ(LatencyHistogram::bucketIndex(1'023), 127u);
    EXPECT_EQ(LatencyHistogram::bucketIndex(1'024), 128u);
}

TEST(LatencyHistogram, EmptyGivesNoSummaryAndZeros) {
    LatencyHistogram h;
    EXPECT_FALSE(h.summary());
    const double fractions[] = {0.0, 0.5, 1.0};
    EXPECT_EQ(h.percentiles(fractions), (std::vector<double>{0, 0, 0}));
}

TEST(LatencyHistogram, MergingAndResettingKeepEveryTotal) {
    LatencyHistogram a, b;
    for (int i = 1; i <= 100; ++i) a.record(static_cast<std::uint64_t>(i) * ms);
    for (int i = 101; i <= 200; ++i) b.record(static_cast<std::uint64_t>(i) * ms);
    LatencyHistogram merged;
    merged.merge(a);
    merged.merge(b);
    const auto s = merged.summary();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->count, 200);
    EXPECT_DOUBLE_EQ(s->minMs, 1);
    EXPECT_DOUBLE_EQ(s->maxMs, 200);
    EXPECT_NEAR(s->meanMs, 100.5, 1e-9);
    EXPECT_NEAR(s->p50Ms, 100, 100 * 0.008);
    EXPECT_NEAR(s->p99Ms, 198, 198 * 0.008);

    LatencyHistogram copy = merged;
    merged.reset();
    EXPECT_FALSE(merged.summary());
    EXPECT_EQ(copy.summary(), s);
    merged.record(7 * ms);
    EXPECT_DOUBLE_EQ(merged.summary()->minMs, 7);
}

TEST(LatencyHistogram, FractionsOfZeroAndOneAreTheEnds) {
    LatencyHistogram h;
    for (int i = 0; i < 10; ++i) h.record(10 * ms);
    h.record(900 * ms);
    const double fractions[] = {0.0, 1.0};
    const auto p = h.percentiles(fractions);
    EXPECT_NEAR(p[0], 10e6, 10e6 * 0.008);
    EXPECT_NEAR(p[1], 900e6, 900e6 * 0.008);  // the bucket's midpoint, not the maximum itself
    EXPECT_LE(p[1], 900e6);
}

}  // namespace
}  // namespace kestrava::load
