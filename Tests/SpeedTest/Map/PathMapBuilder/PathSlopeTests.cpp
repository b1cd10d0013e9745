#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "SpeedTest/Map/PathMapBuilder/PathSlope.hpp"

namespace kestrava {
namespace {

using Samples = std::map<int, std::vector<std::uint64_t>>;

// Twelve round trips per sweep size on the line base + slope · size, the
// smallest exactly on it, plus a residual spread alternately up and down.
Samples line(double slope, double wobble = 0, std::size_t count = 12) {
    Samples samples;
    int i = 0;
    for (int size : {64, 300, 600, 900, 1200, 1472}) {
        const double onLine = 200'000 + slope * size + ((i++ % 2) ? wobble : -wobble) + 10'000;
        for (std::size_t k = 0; k < count; ++k) samples[size].push_back(static_cast<std::uint64_t>(onLine) + 1'000 * k);
    }
    return samples;
}

struct Case {
    double slope;
    double mac, probe;
    double raw;
    std::int64_t switches;
    bool confident;
};

TEST(PathSlopeTest, CountsFromTheSlopeAndBothLinks) {
    const std::vector<Case> cases = {
        {16.5, 1000, 1000, 0.03125, 0, true}, {33, 1000, 1000, 1.0625, 1, true}, {50, 1000, 1000, 2.125, 2, true},
        {24, 1000, 1000, 0.5, 1, false},      {40, 1000, 1000, 1.5, 2, false},   {10, 1000, 1000, -0.375, 0, false},
        {160, 1000, 100, 0, 1, true},         {168, 1000, 100, 0.05, 1, true},   {168.1, 1000, 100, 0.950625, 1, true},
        {170, 1000, 100, 0.9625, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slope);
        const auto e = PathSlope::estimate(line(c.slope), c.mac, c.probe);
        ASSERT_TRUE(e);
        EXPECT_NEAR(e->slopeNsPerByte, c.slope, 1e-3);
        ASSERT_TRUE(e->switchesRaw);
        EXPECT_NEAR(*e->switchesRaw, c.raw, 1e-4);
        EXPECT_EQ(e->switches, c.switches);
        EXPECT_EQ(e->confident, c.confident);
        EXPECT_EQ(e->samples, 72);
        EXPECT_EQ(e->macLinkMbps, c.mac);
        EXPECT_EQ(e->probeLinkMbps, c.probe);
    }
    // A residual of 4000 ns is beyond 0.15 × 1408 × 16 = 3379.2 ns.
    const auto noisy = PathSlope::estimate(line(16.5, 4000), 1000, 1000);
    ASSERT_TRUE(noisy);
    EXPECT_EQ(noisy->switches, 0);
    EXPECT_FALSE(noisy->confident);
}

TEST(PathSlopeTest, SweepsOfEachSwitchCountInAnyOrder) {
    std::mt19937 random(7);
    for (const auto& [k, expected] : std::vector<std::pair<double, std::int64_t>>{{16, 0}, {33, 1}, {50, 2}}) {
        Samples samples = line(k);
        for (auto& [size, rtts] : samples) std::shuffle(rtts.begin(), rtts.end(), random);
        const auto e = PathSlope::estimate(samples, 1000, 1000);
        ASSERT_TRUE(e) << k;
        EXPECT_EQ(e->switches, expected) << k;
        EXPECT_TRUE(e->confident) << k;
        EXPECT_EQ(e, PathSlope::estimate(line(k), 1000, 1000));
    }
}

TEST(PathSlopeTest, TooLittleDataGivesNoneAndMissingSpeedsNoCount) {
    EXPECT_FALSE(PathSlope::estimate({}, 1000, 1000));
    Samples narrow;
    for (int size : {64, 300, 600, 700}) narrow[size] = std::vector<std::uint64_t>(12, 100'000 + size * 16);
    EXPECT_FALSE(PathSlope::estimate(narrow, 1000, 1000)) << "a span below 800 bytes";

    Samples mixed;
    for (int size : {64, 300, 900, 1472}) mixed[size] = std::vector<std::uint64_t>(12, 100'000 + size * 33);
    for (int size : {600, 1200}) mixed[size] = std::vector<std::uint64_t>(11, 1);
    const auto e = PathSlope::estimate(mixed, 1000, 1000);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->samples, 70);
    EXPECT_NEAR(e->slopeNsPerByte, 33, 1e-9) << "the short sizes are not fitted";

    for (const auto& [mac, probe] : std::vector<std::pair<std::optional<double>, std::optional<double>>>{
             {std::nullopt, 1000}, {1000, 0}, {-5, 1000}}) {
        const auto noCount = PathSlope::estimate(line(33), mac, probe);
        ASSERT_TRUE(noCount);
        EXPECT_FALSE(noCount->switches);
        EXPECT_FALSE(noCount->switchesRaw);
        EXPECT_FALSE(noCount->confident);
        EXPECT_EQ(noCount->macLinkMbps, mac);
        EXPECT_EQ(noCount->probeLinkMbps, probe);
    }
}

TEST(PathSlopeTest, FitIsLeastSquaresWithTheMeanAbsoluteResidual) {
    const auto f = PathSlope::fit({{0, 1}, {1, 3}, {2, 5}});
    EXPECT_DOUBLE_EQ(f.slope, 2);
    EXPECT_DOUBLE_EQ(f.residual, 0);
    const auto flat = PathSlope::fit({{1, 1}, {1, 3}});
    EXPECT_DOUBLE_EQ(flat.slope, 0);
    EXPECT_DOUBLE_EQ(flat.residual, 1);
    EXPECT_TRUE(std::isnan(PathSlope::fit({}).residual));
}

}  // namespace
}  // namespace kestrava
