#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SpeedTest/Load/LoadRun/Path/LoadPathData.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPathFixtures.hpp"

namespace kestrava {
namespace {

using json = nlohmann::json;
using testing::RunBuilder;

LoadSample at(double t, std::int64_t level, std::int64_t active = 0, std::optional<LoadStage> stage = std::nullopt) {
    LoadSample s;
    s.t = t;
    s.level = level;
    s.active = active;
    s.stage = stage;
    return s;
}

TEST(LoadPathData, NoRecordWithoutTwoLoadSamples) {
    EXPECT_FALSE(LoadPathData::make({}, std::nullopt, LoadModeChoice::concurrent, false, false));
    EXPECT_FALSE(LoadPathData::make({at(0, 100)}, std::nullopt, LoadModeChoice::concurrent, false, false));
    EXPECT_FALSE(LoadPathData::make({at(0, 0), at(1, 0), at(2, 100, 0, LoadStage::filling), at(3, 100)}, std::nullopt,
                                    LoadModeChoice::concurrent, false, false));
    EXPECT_TRUE(LoadPathData::make({at(0, 100), at(1, 100)}, std::nullopt, LoadModeChoice::concurrent, false, false));
}

TEST(LoadPathData, GroupsAndReach) {
    auto groups = LoadPathData::consecutiveGroups({at(0, 1000), at(1, 1000), at(2, 2000), at(3, 1000)});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].size(), 2u);
    EXPECT_EQ(groups[2].front().level, 1000);

    // 980 of 1000 reached the level, 979 did not; the first second never counts.
    auto data = *LoadPathData::make({at(0, 1000, 1000), at(1, 1000, 980), at(2, 1000, 979), at(3, 50, 50)},
                                    std::nullopt, LoadModeChoice::concurrent, false, false);
    EXPECT_EQ(data.levels[0].stableSeconds, 1);
    EXPECT_TRUE(data.levels[0].reached);
    EXPECT_EQ(data.levels[1].stableSeconds, 1);  // a step of one sample that reached its level
    // Churn: 90 attempts reach 100 a second.
    auto churn = at(1, 100);
    churn.attempts = 90;
    auto c = *LoadPathData::make({at(0, 100), churn}, std::nullopt, LoadModeChoice::churn, false, false);
    EXPECT_EQ(c.levels[0].stableSeconds, 1);

    // Never reached in 5 samples: statistics from samples 2 to 5; 3 of them is a transition, 4 is not.
    std::vector<LoadSample> unreached;
    for (int i = 0; i < 5; ++i) {
        auto s = at(i, 1000, 10);
        s.echoSent = i == 0 ? 100 : 10;
        unreached.push_back(s);
    }
    unreached.push_back(at(5, 2000, 10));
    auto u = *LoadPathData::make(unreached, std::nullopt, LoadModeChoice::concurrent, false, false);
    EXPECT_FALSE(u.levels[0].reached);
    EXPECT_EQ(u.levels[0].stableSeconds, 0);
    EXPECT_EQ(u.levels[0].echoSent, 40);
    EXPECT_FALSE(u.levels[0].isTransition());
    LoadLevelStats three;
    three.totalSeconds = 3;
    EXPECT_TRUE(three.isTransition());
    three.totalSeconds = 4;
    EXPECT_FALSE(three.isTransition());
    three.echoSent = 19;
    three.echoLost = 3;
    EXPECT_FALSE(three.echoLossPercent());
}

TEST(LoadPathData, FailureTimelineStampsTimeoutsAndStallsEarlier) {
    std::vector<LoadSample> samples;
    samples.push_back(at(0, 100, 0, LoadStage::filling));
    samples.back().failures.refused = 50;  // fill failures never count
    for (int t = 10; t < 60; ++t) samples.push_back(at(t, t < 20 ? 100 : (t < 45 ? 200 : 300), 300, LoadStage::load));
    samples[11].failures.connectTimeout = 4;  // t = 20 → 15, step 100
    samples[41].failures.stalled = 3;         // t = 50 → 40, step 200
    samples[5].failures.reset = 2;            // t = 14, step 100
    samples[5].failures.localPorts = 1;
    auto d = *LoadPathData::make(samples, std::nullopt, LoadModeChoice::concurrent, false, false);
    ASSERT_EQ(d.levels.size(), 3u);
    EXPECT_EQ(d.levels[0].openingFailures, 4);
    EXPECT_EQ(d.levels[0].drops, 2);
    EXPECT_EQ(d.levels[0].localFailures, 1);
    EXPECT_EQ(d.levels[1].drops, 3);
    EXPECT_EQ(d.levels[1].openingFailures, 0);
    EXPECT_EQ(d.levels[2].drops, 0);
}

TEST(LoadPathData, Reference) {
    // Ten fill seconds use the last eight.
    auto ten = *LoadPathData::make(RunBuilder().fill(10).step(100).step(200).samples, std::nullopt,
                                   LoadModeChoice::concurrent, true, false);
    EXPECT_EQ(ten.reference.source, LoadPathReference::Source::filledNetwork);
    EXPECT_EQ(ten.reference.seconds, 8);
    EXPECT_EQ(ten.reference.echoSent, 80);
    EXPECT_EQ(ten.reference.controlConnections, 20);
    EXPECT_EQ(ten.reference.downMbps, 100);
    EXPECT_FALSE(ten.reference.upMbps);
    EXPECT_EQ(ten.reference.echoLossPercent(), 0);
    auto four = *LoadPathData::make(RunBuilder().fill(4).step(100).step(200).samples, std::nullopt,
                                    LoadModeChoice::concurrent, true, false);
    EXPECT_EQ(four.reference.seconds, 4);
    // Two fill seconds: the first step is the base.
    auto two = *LoadPathData::make(RunBuilder().fill(2).step(100).step(200).samples, std::nullopt,
                                   LoadModeChoice::concurrent, true, true);
    EXPECT_EQ(two.reference.source, LoadPathReference::Source::firstLevel);
    EXPECT_EQ(two.reference.seconds, 9);
    EXPECT_FALSE(two.reference.downMbps);
    EXPECT_FALSE(two.reference.controlConnections);
    EXPECT_EQ(two.reference.downSpread, 1);
    EXPECT_TRUE(two.reference.responseFromFirstLevel);
    // Only 2 steady fill seconds respond: the response base comes from the first step.
    RunBuilder few;
    few.fill(10);
    for (std::size_t i = 2; i < 10; ++i) few.samples[i].responses = i < 4 ? 10 : 9.5;
    few.step(100).step(200);
    auto f = *LoadPathData::make(few.samples, std::nullopt, LoadModeChoice::concurrent, false, false);
    EXPECT_EQ(f.reference.source, LoadPathReference::Source::filledNetwork);
    EXPECT_TRUE(f.reference.responseFromFirstLevel);
    EXPECT_FALSE(f.reference.controlConnections);
}

TEST(LoadPathData, FailureFloor) {
    LoadLevelStats a, b, small;
    a.level = 100;
    a.attempts = 1000;
    a.openingFailures = 10;
    b.level = 200;
    b.attempts = 1000;
    b.openingFailures = 20;
    small.level = 50;
    small.attempts = 99;
    small.openingFailures = 99;
    EXPECT_DOUBLE_EQ(LoadPathData::failureFloor({b, a, small}, 2), 0.0004);  // capped at (2 %)²
    EXPECT_DOUBLE_EQ(LoadPathData::failureFloor({b, a}, 50), 0.01);
    EXPECT_EQ(LoadPathData::failureFloor({small}, 2), 0);
    EXPECT_EQ(LoadPathData::failureFloor({a}, std::nullopt), 0);
    EXPECT_EQ(LoadPathData::failureFloor({a}, 0), 0);
}

TEST(LoadPathData, WindowsAtTheTarget) {
    auto held = [](int from, int to) {
        std::vector<LoadSample> out;
        out.push_back(at(from - 1, 500, 500));  // index 0 of the step is skipped
        for (int t = from; t <= to; ++t) out.push_back(at(t, 500, 500));
        return out;
    };
    EXPECT_TRUE(LoadPathData::sustainedWindows(held(100, 159), LoadModeChoice::concurrent, false, false).empty());
    auto two = LoadPathData::sustainedWindows(held(100, 160), LoadModeChoice::concurrent, false, false);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].start, 100);
    EXPECT_EQ(two[0].end, 129);
    EXPECT_EQ(two[1].start, 130);
    EXPECT_EQ(two[1].end, 159);
    EXPECT_EQ(two[0].stableSeconds, 30);
    auto long_ = LoadPathData::sustainedWindows(held(0, 1000), LoadModeChoice::concurrent, false, false);
    ASSERT_FALSE(long_.empty());
    EXPECT_EQ(long_[0].end - long_[0].start + 1, 50);
    EXPECT_EQ(long_.size(), 20u);
}

TEST(LoadPathData, StrictJSON) {
    auto data = *LoadPathData::make(RunBuilder().fill().step(100).step(200).samples, std::nullopt,
                                    LoadModeChoice::concurrent, true, false);
    const json j = data;
    EXPECT_EQ(j.get<LoadPathData>(), data);
    EXPECT_FALSE(j["levels"][0].contains("probeCPUMax"));
    EXPECT_FALSE(j["levels"][0].contains("upMbps"));
    for (auto apply : std::vector<std::function<void(json&)>>{
             [](json& x) { x.erase("windows"); }, [](json& x) { x["mode"] = "burst"; },
             [](json& x) { x["reference"]["source"] = "idle"; }, [](json& x) { x["levels"][0].erase("attempts"); },
             [](json& x) { x["levels"][0]["level"] = 1.5; }, [](json& x) { x["reference"].erase("failureFloor"); }}) {
        json broken = j;
        apply(broken);
        EXPECT_ANY_THROW((void)broken.get<LoadPathData>());
    }
}

}  // namespace
}  // namespace kestrava
