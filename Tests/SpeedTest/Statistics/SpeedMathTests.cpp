#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "SpeedTest/Statistics/BufferbloatGrade.hpp"
#include "SpeedTest/Statistics/FastLatency.hpp"
#include "SpeedTest/Statistics/SpeedMath.hpp"
#include "SpeedTest/Statistics/StableDeltaStopper.hpp"
#include "SpeedTest/Statistics/StableMovingAverage.hpp"

using namespace kestrava;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(SpeedMath, PercentileTable) {
    struct Case {
        std::vector<double> values;
        double p;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {{}, 0.5, std::nullopt},
        {{kNaN, kInf, -kInf}, 0.5, std::nullopt},
        {{7}, 0.99, 7},
        {{4, 1, 3, 2}, 0.5, 2.5},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.1, 1.9},
        {{10, 20, 30, 40, 50}, 0.95, 48},
        {{3, 1, 2}, -1, 1},
        {{3, 1, 2}, 2, 3},
        {{kNaN, 7}, 0.5, 7},
        {{kInf, 2, 4}, 1, 4},
    };
    for (const auto& c : cases) {
        auto got = SpeedMath::percentile(c.values, c.p);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << "p=" << c.p;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << "p=" << c.p;
        }
    }
}

TEST(SpeedMath, PercentileLeavesInputUntouched) {
    std::vector<double> values{5, 1, 4};
    SpeedMath::percentile(values, 0.5);
    EXPECT_EQ(values, (std::vector<double>{5, 1, 4}));
}

TEST(SpeedMath, MeansAndJitter) {
    EXPECT_FALSE(SpeedMath::mean({}));
    EXPECT_DOUBLE_EQ(*SpeedMath::mean({1, 2}), 1.5);
    EXPECT_TRUE(std::isnan(*SpeedMath::mean({1, kNaN})));
    EXPECT_FALSE(SpeedMath::meanAbsoluteDifference({5}));
    EXPECT_DOUBLE_EQ(*SpeedMath::meanAbsoluteDifference({10, 12, 11}), 1.5);
    // Arrival order, never sorted: 1→10→2 is 8.5, sorted would be 4.5.
    EXPECT_DOUBLE_EQ(*SpeedMath::meanAbsoluteDifference({1, 10, 2}), 8.5);
}

TEST(SpeedMath, OpenSpeedTestJitter) {
    EXPECT_NEAR(*SpeedMath::openSpeedTestJitter({10, 12, 11, 15}, 0.5), 1.0, 1e-9);
    EXPECT_NEAR(*SpeedMath::openSpeedTestJitter({20, 21.3, 20.1, 25, 24.6, 30}, 0.5), 0.8, 1e-9);
    EXPECT_NEAR(*SpeedMath::openSpeedTestJitter({10, 10.04, 10.2}, 0.5), 0.0, 1e-9);
    EXPECT_FALSE(SpeedMath::openSpeedTestJitter({10}, 0.5));
    // keepFraction above 1 takes all differences; 0 or NaN takes one.
    EXPECT_NEAR(*SpeedMath::openSpeedTestJitter({10, 12, 11, 15}, 5), 2.3, 1e-9);
    EXPECT_NEAR(*SpeedMath::openSpeedTestJitter({10, 12, 11, 15}, 0), 1.0, 1e-9);
    EXPECT_NEAR(*SpeedMath::openSpeedTestJitter({10, 12, 11, 15}, kNaN), 1.0, 1e-9);
}

TEST(SpeedMath, RatesGoodputAndUtilisation) {
    EXPECT_DOUBLE_EQ(SpeedMath::mbps(125'000'000, 10), 100);
    EXPECT_EQ(SpeedMath::mbps(1000, 0), 0);
    EXPECT_EQ(SpeedMath::mbps(1000, -1), 0);
    EXPECT_EQ(SpeedMath::mbps(-1, 1), 0);
    EXPECT_EQ(SpeedMath::mbps(kNaN, 1), 0);
    EXPECT_EQ(SpeedMath::mbps(1, kNaN), 0);

    EXPECT_NEAR(SpeedMath::tcpGoodputFraction(1500), 1448.0 / 1538.0, 1e-12);
    EXPECT_NEAR(SpeedMath::tcpGoodputFraction(9000), 0.990042, 1e-6);
    for (int mtu : {576, 500, 0, -20}) EXPECT_NEAR(SpeedMath::tcpGoodputFraction(mtu), 524.0 / 614.0, 1e-12) << mtu;
    EXPECT_NEAR(SpeedMath::tcpGoodputFraction(577), 525.0 / 615.0, 1e-12);

    EXPECT_NEAR(*SpeedMath::linkUtilization(940, 1'000'000'000), 94, 1e-9);
    EXPECT_NEAR(*SpeedMath::linkUtilization(1100, 1'000'000'000), 110, 1e-9);
    EXPECT_EQ(*SpeedMath::linkUtilization(0, 1'000'000'000), 0);
    EXPECT_FALSE(SpeedMath::linkUtilization(940, std::nullopt));
    EXPECT_FALSE(SpeedMath::linkUtilization(940, 0));
    EXPECT_FALSE(SpeedMath::linkUtilization(-1, 1'000'000'000));
    EXPECT_FALSE(SpeedMath::linkUtilization(kNaN, 1'000'000'000));
    EXPECT_FALSE(SpeedMath::linkUtilization(kInf, 1'000'000'000));
}

TEST(FastLatency, UnloadedAndLoaded) {
    auto idle = FastLatency::unloaded({{0, {12, 10, 30, 11}}, {1, {9, 40}}});
    EXPECT_NEAR(*idle.ms, 10.3, 1e-9);
    EXPECT_EQ(idle.count, 6);
    EXPECT_EQ(FastLatency::unloaded({}), (FastLatency::Figure{std::nullopt, 0}));

    auto loaded = FastLatency::loaded({{0, {20, 30, 40, 50}}, {1, {25, 26, 27, 28, 29}}});
    EXPECT_NEAR(*loaded.ms, 28, 1e-9);
    EXPECT_EQ(loaded.count, 9);
    auto fallback = FastLatency::loaded({{0, {20, 30, 40, 50}}});
    EXPECT_NEAR(*fallback.ms, 42.5, 1e-9);
    EXPECT_EQ(fallback.count, 4);
    // A connection without finite samples is skipped, not counted as 0.
    auto withEmpty = FastLatency::unloaded({{0, {}}, {1, {kNaN}}, {2, {15}}});
    EXPECT_EQ(withEmpty.ms, 15);
    EXPECT_EQ(withEmpty.count, 2);
}

TEST(BufferbloatGrade, GradesByIncrease) {
    using G = BufferbloatGrade;
    const std::vector<std::pair<double, G::Case>> cases = {
        {4.999, G::aPlus}, {5, G::a},      {29.9, G::a},   {30, G::b},       {59.99, G::b},
        {60, G::c},        {199.99, G::c}, {200, G::d},    {399.9, G::d},    {400, G::f},
        {1e9, G::f},       {kInf, G::f},   {-3, G::aPlus}, {kNaN, G::aPlus}, {-kInf, G::aPlus},
    };
    for (auto [ms, expected] : cases) EXPECT_EQ(G::fromIncrease(ms), G(expected)) << ms;
}

TEST(BufferbloatGrade, TextsQualityAndOrder) {
    using G = BufferbloatGrade;
    const std::vector<std::tuple<G::Case, std::string_view, Quality>> rows = {
        {G::aPlus, "A+", Quality::excellent}, {G::a, "A", Quality::good},     {G::b, "B", Quality::fair},
        {G::c, "C", Quality::poor},           {G::d, "D", Quality::critical}, {G::f, "F", Quality::critical},
    };
    for (auto [c, raw, quality] : rows) {
        EXPECT_EQ(G(c).rawValue(), raw);
        EXPECT_EQ(G(c).quality(), quality) << raw;
        EXPECT_EQ(G::fromRawValue(raw), G(c));
        EXPECT_FALSE(G(c).meaning().empty());
    }
    EXPECT_EQ(G(G::b).meaning(), "aumento perceptível; jogos e chamadas podem oscilar com a rede ocupada");
    EXPECT_FALSE(G::fromRawValue("a"));
    EXPECT_FALSE(G::fromRawValue("A+ "));
    EXPECT_TRUE(G(G::f) < G(G::aPlus));
    EXPECT_FALSE(G(G::aPlus) < G(G::a));
    EXPECT_TRUE(G(G::d) < G(G::c));
    EXPECT_EQ(G::scaleText(), "A+ < 5 ms · A < 30 ms · B < 60 ms · C < 200 ms · D < 400 ms · F ≥ 400 ms");
    EXPECT_EQ(G::source(), "Fonte: escala do Waveform Bufferbloat Test (www.waveform.com/tools/bufferbloat)");
}

TEST(BufferbloatGrade, Json) {
    nlohmann::json j = BufferbloatGrade(BufferbloatGrade::aPlus);
    EXPECT_EQ(j, "A+");
    EXPECT_EQ(nlohmann::json("C").get<BufferbloatGrade>(), BufferbloatGrade(BufferbloatGrade::c));
    EXPECT_ANY_THROW(nlohmann::json("c").get<BufferbloatGrade>());
    EXPECT_ANY_THROW(nlohmann::json(3).get<BufferbloatGrade>());
}

TEST(StableMovingAverage, SlidesThenFixes) {
    StableMovingAverage average(2, 2);
    std::vector<ThroughputSnapshot> list;
    const std::vector<double> bytes{100, 200, 300, 250, 260, 240};
    const std::vector<double> expected{800, 1200, 2000, 2200, 2160, 2100};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        list.push_back({bytes[i], 1});
        EXPECT_DOUBLE_EQ(average.speed(list), expected[i]) << "call " << i + 1;
        EXPECT_EQ(average.isFixed(), i >= 4) << "call " << i + 1;
    }
    // A list shorter than the threshold starts over.
    EXPECT_DOUBLE_EQ(average.speed({{50, 1}}), 400);
    EXPECT_FALSE(average.isFixed());
    EXPECT_EQ(average.speed({}), 0);
}

TEST(StableMovingAverage, DegenerateInputs) {
    StableMovingAverage noWindow(0, 5);
    EXPECT_EQ(noWindow.speed({{100, 1}}), 0);
    StableMovingAverage average(3, 1);
    EXPECT_EQ(average.speed({{100, 0}}), 0);  // no time elapsed yet
    EXPECT_DOUBLE_EQ(average.speed({{100, 0}, {100, 1}}), 1600);
}

TEST(StableDeltaStopper, StopRule) {
    StableDeltaStopper stopper{7, 30, 2, 6};
    const std::vector<double> steady{93, 94, 94.5, 94.6, 94.2, 94.1};
    EXPECT_TRUE(stopper.isComplete(8, steady, 94.3));
    EXPECT_FALSE(stopper.isComplete(6.9, steady, 94.3));
    EXPECT_FALSE(stopper.isComplete(8, {93, 94, 94.5, 94, 93.8, 94.2}, 94));
    EXPECT_TRUE(stopper.isComplete(30, {}, 0));
    EXPECT_FALSE(stopper.isComplete(29.9, steady, 0));
    EXPECT_FALSE(stopper.isComplete(8, {94.5, 94.6, 94.2, 94.1}, 94.3));        // too few readings
    EXPECT_FALSE(stopper.isComplete(8, {93, 94, 94.5, 94.6, 94.2, 91}, 94.3));  // outside the band
    EXPECT_FALSE(stopper.isComplete(8, {93, 94, 94.5, 94.6, kNaN, 94.1}, 94.3));
    EXPECT_FALSE(stopper.isComplete(8, steady, kNaN));
}

TEST(StableDeltaStopper, LastWindowMaxIndex) {
    EXPECT_EQ(StableDeltaStopper::lastWindowMaxIndex({}, 3), 0);
    EXPECT_EQ(StableDeltaStopper::lastWindowMaxIndex({1, 5, 3, 5, 2}, 3), 3);
    EXPECT_EQ(StableDeltaStopper::lastWindowMaxIndex({9, 4, 4, 4}, 3), 1);  // ties: the earliest
    EXPECT_EQ(StableDeltaStopper::lastWindowMaxIndex({-1, -2, -3}, 3), 0);
    EXPECT_EQ(StableDeltaStopper::lastWindowMaxIndex({1, kNaN, 2}, 2), 2);
    EXPECT_EQ(StableDeltaStopper::lastWindowMaxIndex({1, 2, 3}, 10), 2);
    EXPECT_EQ(StableDeltaStopper::lastWindowMaxIndex({1, 2, 3}, -1), 0);
}
