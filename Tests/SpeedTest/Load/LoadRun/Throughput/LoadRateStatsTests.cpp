#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SpeedTest/Load/LoadRun/Throughput/LoadRateStats.hpp"

namespace kestrava {
namespace {

using json = nlohmann::json;
using load::LoadStreamDirection;

std::vector<LoadSample> loadSeconds(const std::vector<double>& rx, std::optional<LoadStage> stage = LoadStage::load) {
    std::vector<LoadSample> out;
    for (std::size_t i = 0; i < rx.size(); ++i) {
        LoadSample s;
        s.t = 10 + static_cast<double>(i);
        s.rxMbps = rx[i];
        s.txMbps = rx[i] / 10;
        s.stage = stage;
        out.push_back(s);
    }
    return out;
}

TEST(LoadRateStats, NeedsThreeLoadSeconds) {
    auto samples = loadSeconds({10, 20});
    for (auto& s : loadSeconds({1, 2, 3}, LoadStage::filling)) samples.push_back(s);
    for (auto& s : loadSeconds({1, 2, 3}, std::nullopt)) samples.push_back(s);
    EXPECT_FALSE(LoadRateStats::make(samples, LoadStreamDirection::download, 100, 200));
}

TEST(LoadRateStats, NearestRankPercentiles) {
    auto three = *LoadRateStats::make(loadSeconds({10, 30, 20}), LoadStreamDirection::download, std::nullopt, 90);
    EXPECT_EQ(three.meanMbps, 20);
    EXPECT_EQ(three.sustainedMbps, 10);
    EXPECT_EQ(three.medianMbps, 20);
    EXPECT_EQ(three.minMbps, 10);
    EXPECT_EQ(three.maxMbps, 30);
    EXPECT_EQ(three.seconds, 3);
    EXPECT_EQ(three.peakBeforeMbps, 90);
    EXPECT_EQ(three.name(), "Download");
    EXPECT_FALSE(three.sustainedRatio());
    auto four = *LoadRateStats::make(loadSeconds({40, 10, 30, 20}), LoadStreamDirection::download, 0, std::nullopt);
    EXPECT_EQ(four.medianMbps, 20);
    EXPECT_EQ(four.sustainedRatio(), 1.0);
    EXPECT_EQ(four.meanRatio(), 1.0);
    auto ten = *LoadRateStats::make(loadSeconds({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), LoadStreamDirection::upload, 1,
                                    std::nullopt);
    EXPECT_DOUBLE_EQ(ten.sustainedMbps, 0.2);  // the second smallest tx rate
    EXPECT_EQ(ten.name(), "Upload");
}

TEST(LoadRateStats, BelowHalfRuns) {
    auto s = *LoadRateStats::make(loadSeconds({60, 40, 40, 60, 49, 49, 49, 50}), LoadStreamDirection::download, 100,
                                  std::nullopt);
    EXPECT_EQ(s.secondsBelowHalf, 5);
    ASSERT_EQ(s.drops.size(), 1u);
    EXPECT_EQ(s.drops[0], (LoadRateDrop{14, 16, 49, 49}));
    EXPECT_EQ(s.drops[0].duration(), 3);
    EXPECT_DOUBLE_EQ(*s.meanRatio(), s.meanMbps / 100);
    // A run that reaches the last sample counts there.
    auto tail = *LoadRateStats::make(loadSeconds({60, 10, 20, 30}), LoadStreamDirection::download, 100, std::nullopt);
    ASSERT_EQ(tail.drops.size(), 1u);
    EXPECT_EQ(tail.drops[0], (LoadRateDrop{11, 13, 10, 20}));
    auto none = *LoadRateStats::make(loadSeconds({1, 1, 1}), LoadStreamDirection::download, -5, std::nullopt);
    EXPECT_EQ(none.secondsBelowHalf, 0);
    EXPECT_TRUE(none.drops.empty());
}

TEST(LoadRateStats, StrictJSON) {
    auto s = *LoadRateStats::make(loadSeconds({60, 40, 40, 40, 60}), LoadStreamDirection::download, 100, 120);
    const json j = s;
    EXPECT_EQ(j.get<LoadRateStats>(), s);
    auto bare = *LoadRateStats::make(loadSeconds({1, 2, 3}), LoadStreamDirection::upload, std::nullopt, std::nullopt);
    const json jb = bare;
    EXPECT_FALSE(jb.contains("requestedMbps"));
    EXPECT_FALSE(jb.contains("peakBeforeMbps"));
    EXPECT_EQ(jb.get<LoadRateStats>(), bare);
    for (auto apply : std::vector<std::function<void(json&)>>{
             [](json& x) { x["direction"] = "both ways"; }, [](json& x) { x.erase("drops"); },
             [](json& x) { x["drops"][0].erase("end"); }, [](json& x) { x["seconds"] = "3"; }}) {
        json broken = j;
        apply(broken);
        EXPECT_ANY_THROW((void)broken.get<LoadRateStats>());
    }
}

}  // namespace
}  // namespace kestrava
