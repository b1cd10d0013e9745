#include "DesignSystem/Logic/ChartScale.hpp"
#include "DesignSystem/Logic/MonotoneCurve.hpp"
#include "DesignSystem/Logic/RateAxis.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrava;

TEST(ChartScale, TicksAreRoundAndInsideTheDomain) {
    struct Case {
        ChartScale scale;
        int desired;
        std::vector<double> ticks;
    };
    const std::vector<Case> cases{
        {{0, 100}, 4, {0, 25, 50, 75, 100}},
        {{0, 230}, 4, {0, 50, 100, 150, 200}},
        {{3, 13}, 6, {4, 6, 8, 10, 12}},
        {{0, 10}, 6, {0, 2, 4, 6, 8, 10}},
        {{0, 1.15}, 4, {0, 0.25, 0.5, 0.75, 1}},
        {{0, 2300}, 4, {0, 500, 1000, 1500, 2000}},
        {{5, 5}, 4, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.scale.ticks(c.desired), c.ticks) << c.scale.lower << "…" << c.scale.upper;
    EXPECT_EQ((ChartScale{0, 0.3}).ticks(3), (std::vector<double>{0, 0.1, 0.2, 0.3}));
    EXPECT_EQ((ChartScale{0, 16, true}).ticks(6), (std::vector<double>{0, 2, 4, 6, 8, 10, 12, 14, 16}));
    EXPECT_EQ((ChartScale{0, 16}).ticks(6), (std::vector<double>{0, 2.5, 5, 7.5, 10, 12.5, 15}));
    EXPECT_DOUBLE_EQ((ChartScale{10, 20}).fraction(15), 0.5);
    EXPECT_EQ((ChartScale{1, 1}).fraction(4), 0);
}

TEST(MonotoneCurve, NeverOvershootsItsPointsNorDipsBelowZero) {
    const std::vector<MonotoneCurve::Point> points{{0, 0}, {1, 900}, {2, 910}, {3, 0}, {4, 0}, {5, 500}, {6, 480}};
    const MonotoneCurve curve(points);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double lo = std::min(points[i].y, points[i + 1].y), hi = std::max(points[i].y, points[i + 1].y);
        for (int k = 0; k <= 50; ++k) {
            const double x = points[i].x + (points[i + 1].x - points[i].x) * k / 50.0;
            const double y = curve.value(x);
            EXPECT_GE(y, lo - 1e-9) << x;
            EXPECT_LE(y, hi + 1e-9) << x;
        }
    }
    // The Bézier controls of each segment stay within the segment's range too,
    // so the drawn curve cannot leave it.
    const auto segments = curve.segments();
    ASSERT_EQ(segments.size(), points.size() - 1);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const double lo = std::min(points[i].y, points[i + 1].y), hi = std::max(points[i].y, points[i + 1].y);
        for (auto c : {segments[i].control1, segments[i].control2}) {
            EXPECT_GE(c.y, lo - 1e-9) << i;
            EXPECT_LE(c.y, hi + 1e-9) << i;
        }
        EXPECT_EQ(segments[i].end, points[i + 1]);
    }
}

TEST(MonotoneCurve, DropsPointsThatCannotBeDrawn) {
    const MonotoneCurve curve({{0, 1}, {0, 2}, {1, std::nan("")}, {2, INFINITY}, {3, 4}, {2.5, 1}});
    EXPECT_EQ(curve.points(), (std::vector<MonotoneCurve::Point>{{0, 1}, {3, 4}}));
    EXPECT_TRUE(MonotoneCurve({}).segments().empty());
    EXPECT_EQ(MonotoneCurve({{1, 5}}).value(3), 5);
}

// An axis of seconds steps by times a clock reads: 0, 60, 120 s on a long
// run, never 0, 100, 200 s nor 0, 75, 150 s.
TEST(ChartScale, TimeAxisStepsAtRoundTimes) {
    struct Case {
        double upper;
        int desired;
        double step;
    };
    const Case cases[] = {{10, 5, 2},    {30, 6, 5},     {75, 6, 15},    {150, 6, 30},    {600, 6, 120},
                          {900, 6, 180}, {1800, 6, 300}, {3600, 6, 600}, {7200, 6, 1200}, {36000, 6, 7200}};
    for (const Case& c : cases) {
        ChartScale scale{0, c.upper, true, true};
        const auto ticks = scale.ticks(c.desired);
        ASSERT_GE(ticks.size(), 2u) << c.upper;
        EXPECT_DOUBLE_EQ(ticks[1] - ticks[0], c.step) << c.upper;
        EXPECT_DOUBLE_EQ(ticks.front(), 0) << c.upper;
        EXPECT_LE(ticks.back(), c.upper) << c.upper;
    }
    // Off, the decimal steps stay.
    EXPECT_DOUBLE_EQ(ChartScale({0, 600, true}).ticks(6)[1], 100);
}

TEST(RateAxis, TheUnitFollowsTheTopAndTheLabelsAreWrittenInIt) {
    struct Case {
        double top;
        std::string unit;
        double value;
        std::string label;
    };
    const std::vector<Case> cases{
        {1150, "Gbps", 250, "0,25"}, {1150, "Gbps", 1000, "1"},  {2300, "Gbps", 1500, "1,5"}, {999, "Mbps", 750, "750"},
        {100, "Mbps", 12.5, "12,5"}, {0.5, "kbps", 0.25, "250"}, {0, "Mbps", 0, "0"},         {1150, "Gbps", 0, "0"},
    };
    for (const auto& c : cases) {
        const RateAxis axis = RateAxis::forTop(c.top);
        EXPECT_EQ(axis.unit, c.unit) << c.top;
        EXPECT_EQ(axis.label(c.value), c.label) << c.top << " " << c.value;
    }
    EXPECT_EQ(RateAxis::forTop(std::nan("")).unit, "Mbps");
    EXPECT_EQ(RateAxis{}.label(std::nan("")), "");
}
