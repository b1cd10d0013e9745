#include "SpeedTest/Engine/Measurement/FastThroughputPolicy.hpp"
#include "SpeedTest/Engine/Measurement/FixedDurationPolicy.hpp"
#include "SpeedTest/Engine/Measurement/Timeline.hpp"
#include "SpeedTest/Engine/Measurement/WindowAverage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrava {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(WindowAverageTests, KeepsTheLastPointsAndGuardsEmptyTime) {
    WindowAverage window(5);
    EXPECT_EQ(window.add(0, 1000), 0);  // no time yet
    for (int i = 0; i < 5; ++i) window.add(1, 125'000);
    ASSERT_EQ(window.points().size(), 5u);
    // The first point (0 s, 1000 bytes) has left: five seconds of 125 kB.
    EXPECT_DOUBLE_EQ(window.add(1, 125'000), 1.0);
    WindowAverage zeros(5);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(zeros.add(0, 0), 0);
    WindowAverage odd(5);
    EXPECT_EQ(odd.add(nan, 100), 0);
    EXPECT_EQ(odd.add(1, -1e9), 0);  // a negative count gives 0
}

TEST(FixedDurationPolicyTests, CreationClampsDurationRampAndConnections) {
    FixedDurationPolicy short_(1, 0, 0.3);
    EXPECT_EQ(short_.duration(), 2);
    EXPECT_DOUBLE_EQ(short_.rampSeconds(), 0.6);
    EXPECT_EQ(short_.maxConnections(), 1);
    FixedDurationPolicy long_(20, 8, 0.3);
    EXPECT_EQ(long_.rampSeconds(), 3);
    EXPECT_EQ(FixedDurationPolicy(nan, 4, 1).duration(), 2);
}

TEST(FixedDurationPolicyTests, ConnectionsFollowTheStagger) {
    struct Case {
        double stagger;
        double elapsed;
        int connections;
    };
    const Case cases[] = {
        {0.3, 0.0, 1},
        {0.3, 0.29, 1},
        {0.3, 0.3, 2},
        {0.3, 0.61, 3},
        {0.3, 0.9, 4},
        {0.3, 50, 4},
        // Zero, negative or not-a-number stagger: all at once; an infinite
        // one never adds a second; huge elapsed times do not overflow.
        {0, 0.0, 4},
        {-1, 0.5, 4},
        {nan, 0.5, 4},
        {inf, 100, 1},
        {1e-300, 1e300, 4},
        {0.3, -5, 1},
    };
    for (const Case& c : cases) {
        FixedDurationPolicy policy(10, 4, c.stagger);
        EXPECT_EQ(policy.tick(c.elapsed, 0).connections, c.connections) << c.stagger << " at " << c.elapsed;
    }
}

TEST(FixedDurationPolicyTests, FirstByteRampAndEnd) {
    FixedDurationPolicy policy(10, 4, 1);
    EXPECT_EQ(policy.final(0, 0), (ThroughputFinal{0, 0}));  // before any byte
    // Ticks without bytes leave everything alone and never end the phase.
    auto t = policy.tick(0.4, 0);
    EXPECT_FALSE(t.done);
    EXPECT_EQ(t.mbps, 0);
    EXPECT_FALSE(policy.firstByteAt());
    // Bytes first seen at 0.5 s after a tick at 0.4 s: the first byte counts from 0.4 s.
    t = policy.tick(0.5, 125'000);
    ASSERT_TRUE(policy.firstByteAt());
    EXPECT_DOUBLE_EQ(*policy.firstByteAt(), 0.4);
    EXPECT_NEAR(t.mbps, 10.0, 1e-9);  // 1 Mbit over 0.1 s
    EXPECT_NEAR(t.windowMbps, 10.0, 1e-9);
    // The ramp (3 s) ends at the first tick 3 s past the first byte; that
    // tick's figure still covers the whole span.
    std::uint64_t bytes = 125'000;
    double e = 0.5;
    while (!policy.rampMark()) {
        e += 0.5;
        bytes += 250'000;  // 4 Mbps
        t = policy.tick(e, bytes);
    }
    EXPECT_DOUBLE_EQ(policy.rampMark()->elapsed, e);
    EXPECT_NEAR(t.mbps, bytes * 8 / (e - 0.4) / 1e6, 1e-9);
    // After the mark, only what came since it counts: 8 Mbps now.
    const double markAt = e;
    const std::uint64_t markBytes = bytes;
    while (!t.done) {
        e += 0.5;
        bytes += 500'000;
        t = policy.tick(e, bytes);
        EXPECT_NEAR(t.mbps, 8.0, 1e-9);
    }
    EXPECT_GE(e - 0.4, 10.0);
    EXPECT_LT(e - 0.4 - 0.5, 10.0);  // done at the first tick past duration + first byte
    const auto final = policy.final(e, bytes + 500'000);
    EXPECT_DOUBLE_EQ(final.measuredSeconds, e - markAt);
    EXPECT_NEAR(final.mbps, (bytes + 500'000 - markBytes) * 8 / (e - markAt) / 1e6, 1e-9);
}

TEST(FixedDurationPolicyTests, FinalBeforeTheRampMarkCountsFromTheFirstByte) {
    FixedDurationPolicy policy(10, 1, 1);
    policy.tick(1, 1'000'000);
    EXPECT_FALSE(policy.rampMark());
    const auto final = policy.final(2, 2'500'000);
    EXPECT_DOUBLE_EQ(final.measuredSeconds, 2.0);  // first byte at 0 (the tick before was at 0)
    EXPECT_DOUBLE_EQ(final.mbps, 10.0);
    EXPECT_EQ(policy.final(0, 5), (ThroughputFinal{0, 0}));  // not past the first byte
}

StableDeltaStopper internetStopper() { return {7, 30, 2, 6}; }

TEST(FastThroughputPolicyTests, ConnectionTable) {
    struct Case {
        int workers;
        double bps;
        int max;
        int wanted;
    };
    const Case cases[] = {
        {2, 60e6, 8, 8},  {1, 60e6, 8, 3},  {1, 60e6, 2, 2},  {8, 60e6, 8, 8}, {9, 0, 8, 9},
        {3, 20e6, 8, 5},  {1, 20e6, 8, 3},  {5, 20e6, 8, 5},  {2, 2e6, 8, 3},  {3, 2e6, 8, 3},
        {1, 600e3, 8, 3}, {2, 600e3, 8, 2}, {1, 400e3, 8, 1}, {1, nan, 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FastThroughputPolicy::connectionsFor(c.workers, c.bps, c.max), c.wanted)
            << c.workers << " workers at " << c.bps;
}

TEST(FastThroughputPolicyTests, EndsWhenStableAndAtTheMaximum) {
    FastThroughputPolicy policy(internetStopper(), 7, 8);
    // A steady 100 Mbps over the active time, one tick every 0.25 s.
    double e = 0, active = 0;
    std::uint64_t bytes = 0;
    ThroughputTick t;
    int ticks = 0;
    while (!t.done && ticks < 1000) {
        e += 0.25;
        active += 0.25;
        bytes += 3'125'000;
        t = policy.tick(e, bytes, active, 1);
        ++ticks;
    }
    ASSERT_TRUE(t.done);
    EXPECT_GT(e, 7.0);
    EXPECT_LT(e, 30.0);
    EXPECT_NEAR(t.mbps, 100.0, 1e-6);
    EXPECT_NEAR(t.windowMbps, 100.0, 1e-6);
    EXPECT_EQ(t.connections, 3);  // above 50 Mbps with one worker: 3
    const auto final = policy.final();
    EXPECT_NEAR(final.mbps, 100.0, 1e-6);
    EXPECT_GT(final.measuredSeconds, 0);
    // The tick that ended the phase published nothing.
    EXPECT_EQ(policy.published().size(), policy.snapshots().size() - 1);

    // Past the maximum the next tick ends the phase, even without new data.
    FastThroughputPolicy idle(internetStopper(), 7, 8);
    EXPECT_FALSE(idle.tick(29, 0, 0, 1).done);
    const auto late = idle.tick(30.1, 0, 0, 1);
    EXPECT_TRUE(late.done);
    EXPECT_EQ(late.mbps, 0);
    EXPECT_EQ(idle.final(), (ThroughputFinal{0, 0}));
}

TEST(FastThroughputPolicyTests, TicksWithoutActiveTimeAreNotData) {
    FastThroughputPolicy policy(internetStopper(), 7, 8);
    // Bytes arrived but no request time went by: not a snapshot (a zero
    // rate would otherwise divide by nothing).
    auto t = policy.tick(1, 1000, 0, 1);
    EXPECT_TRUE(policy.snapshots().empty());
    EXPECT_EQ(t.mbps, 0);
    t = policy.tick(2, 1000, 1, 1);  // time but no new bytes
    EXPECT_TRUE(policy.snapshots().empty());
    t = policy.tick(3, 126'000, 2, 1);
    ASSERT_EQ(policy.snapshots().size(), 1u);
    EXPECT_EQ(policy.snapshots()[0], (ThroughputSnapshot{125'000, 1}));
    EXPECT_TRUE(std::isfinite(t.mbps));
}

TEST(TimelineTests, DownsampleBucketsAndEdges) {
    EXPECT_EQ(Timeline::downsample({}, 10, 80), (Timeline::Reduced{}));
    EXPECT_EQ(Timeline::downsample({{1, 5}}, 0, 80), (Timeline::Reduced{}));
    EXPECT_EQ(Timeline::downsample({{1, 5}}, nan, 80), (Timeline::Reduced{}));
    EXPECT_EQ(Timeline::downsample({{1, 5}}, inf, 80), (Timeline::Reduced{}));
    EXPECT_EQ(Timeline::downsample({{nan, 5}, {1, inf}}, 10, 80), (Timeline::Reduced{}));

    // 10 s: d ÷ n rounds up to 0.15 s, below the 0.25 s floor → 40 values;
    // 30 s: 0.4 s and 75 values.
    std::vector<Timeline::Point> points;
    for (int i = 1; i <= 300; ++i) points.push_back({i * 0.1, 1.0 * i});
    auto ten = Timeline::downsample(points, 10, 80);
    EXPECT_DOUBLE_EQ(ten.interval, 0.25);
    EXPECT_EQ(ten.values.size(), 40u);
    auto thirty = Timeline::downsample(points, 30, 80);
    EXPECT_DOUBLE_EQ(thirty.interval, 0.4);
    EXPECT_EQ(thirty.values.size(), 75u);
    EXPECT_LE(Timeline::downsample(points, 1e6, 80).values.size(), 80u);

    // An empty bucket repeats the earlier one's mean; before the first
    // filled bucket the value is 0; points past the end go to the last one.
    auto gaps = Timeline::downsample({{0.3, 10}, {0.4, 20}, {1.1, 40}, {99, 8}}, 1.5, 80);
    EXPECT_DOUBLE_EQ(gaps.interval, 0.25);
    EXPECT_EQ(gaps.values, (std::vector<double>{0, 15, 15, 15, 40, 8}));
    // Asking for no points at all counts as one.
    auto one = Timeline::downsample({{1, 2}, {3, 4}}, 4, 0);
    EXPECT_DOUBLE_EQ(one.interval, 4);
    EXPECT_EQ(one.values, (std::vector<double>{3}));
}

}  // namespace
}  // namespace kestrava
