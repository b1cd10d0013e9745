#include <gtest/gtest.h>

#include <random>
#include <string>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadEchoCount.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {
namespace {

TEST(LoadEchoCount, TheRangeChanceAllowsNarrowsWithTheCount) {
    const LoadEchoCount idle{150, 2};
    EXPECT_NEAR(idle.share(), 2.0 / 150, 1e-12);
    EXPECT_NEAR(idle.lowest(), 0.0037, 1e-4);
    EXPECT_NEAR(idle.highest(), 0.0473, 1e-4);
    const LoadEchoCount none{150, 0};
    EXPECT_EQ(none.lowest(), 0);
    EXPECT_NEAR(none.highest(), 0.025, 1e-3) << "no loss seen in 150 still allows some";
    EXPECT_EQ(LoadEchoCount{}.share(), 0);
    EXPECT_EQ(LoadEchoCount{}.lowest(), 0);
    EXPECT_EQ(LoadEchoCount{}.highest(), 1) << "nothing sent allows anything";
    EXPECT_LT((LoadEchoCount{1500, 20}).highest(), idle.highest());
    // 2 of 151 at idle and 57 of 2,052 under load: the same 3 % loss.
    EXPECT_FALSE((LoadEchoCount{2052, 57}).above({151, 2}));
    EXPECT_TRUE((LoadEchoCount{2000, 160}).above({151, 2}));
    LoadEchoCount sum{150, 2};
    sum += {500, 15};
    EXPECT_EQ(sum, (LoadEchoCount{650, 17}));
}

// A filled or plain concurrent run that reached its 1,000 connections: 3 s of
// idle echoes (150), 10 s of fill (500 echoes) when filled, 40 s of load
// (2,000 echoes), each echo lost at the rate of its stretch.
struct LossyRuns {
    std::mt19937 random;

    explicit LossyRuns(unsigned seed) : random(seed) {}

    // Each echo lost with that chance, drawn from the engine's own output
    // (fixed by the standard, unlike the distributions'), so a seed gives
    // the same runs with every library.
    std::int64_t lost(std::int64_t sent, double rate) {
        const double below = rate * 4294967296.0;  // of the engine's 2^32 outputs
        std::int64_t n = 0;
        for (std::int64_t i = 0; i < sent; ++i) n += static_cast<double>(random()) < below ? 1 : 0;
        return n;
    }

    LoadRunSummary run(double before, double under, bool filled) {
        LoadRunSummary r;
        r.settings = LoadSettings::normal(1000);
        r.settings.mode = LoadModeChoice::concurrent;
        r.idleEchoMs = 1;
        r.idleEchoLossPercent = static_cast<double>(lost(150, before)) / 150 * 100;
        if (filled) {
            r.backgroundPercent = 80;
            r.backgroundTargetRxMbps = 100;
            r.referenceLatencyMs = 2;
        }
        double t = 0;
        const auto add = [&](LoadStage stage, int seconds, double rate) {
            for (int i = 0; i < seconds; ++i, t += 1) {
                LoadSample s;
                s.t = t;
                s.stage = stage;
                s.level = stage == LoadStage::load ? 1000 : 0;
                s.active = s.level;
                s.responses = 20;
                s.echoMs = 1;
                s.echoP95Ms = 2;
                s.backgroundRxMbps = filled ? 100 : 0;
                s.echoSent = 50;
                s.echoLost = lost(50, rate);
                r.samples.push_back(s);
            }
        };
        if (filled) add(LoadStage::filling, 10, before);
        add(LoadStage::load, 40, under);
        r.peakLevel = r.peakActive = 1000;
        r.attempts = r.accepted = 1000;
        r.typicalEchoP95Ms = 2;
        return r;
    }
};

// The analysis puts the loss under load on the stress test: a loss finding
// that is not the one of a network that already lost packets at idle.
bool blamesTheLoad(const LoadAnalysis& a) {
    for (const auto& f : a.findings) {
        if (f.title.find("nos pacotes de teste") == std::string::npos) continue;
        const bool idle =
            f.title.ends_with(", já sem carga") || f.detail.value_or("").find("vem do caminho") != std::string::npos;
        return !idle;
    }
    return false;
}

double blamedShare(LossyRuns& runs, double before, double under, bool filled, int count) {
    int blamed = 0;
    for (int i = 0; i < count; ++i) blamed += blamesTheLoad(LoadAnalysis::analyze(runs.run(before, under, filled)));
    return static_cast<double>(blamed) / count;
}

// A constant loss, seen at idle on a few echoes, is no effect of the load but
// in a few runs in a hundred; a loss that rises under load is still put on it.
TEST(LoadEchoCount, AConstantLossIsNotPutOnTheLoadARiseIs) {
    LossyRuns runs(20270101);
    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "filled" : "not filled");
        EXPECT_LE(blamedShare(runs, 0.03, 0.03, filled, 400), 0.03);
        EXPECT_GE(blamedShare(runs, 0.01, 0.08, filled, 200), filled ? 0.99 : 0.9);
    }
    // A run that lost 1,3 % of its idle echoes and 57 of 2.052 under load
    // (2,8 %): so few idle echoes allow for that much, so the loss is not
    // put on the load, yet it is no less a fault to mend.
    auto r = runs.run(0, 0, false);
    r.idleEchoLossPercent = 2.0 / 151 * 100;
    for (std::size_t i = 0; i < r.samples.size(); ++i) {
        r.samples[i].echoSent = i == 0 ? 102 : 50;
        r.samples[i].echoLost = i < 17 ? 2 : (i < 40 ? 1 : 0);
    }
    const auto a = LoadAnalysis::analyze(r);
    ASSERT_TRUE(a.loadLossPercent);
    EXPECT_NEAR(*a.loadLossPercent, 57.0 / 2052 * 100, 1e-9);
    EXPECT_FALSE(blamesTheLoad(a));
    EXPECT_NE(a.verdict.find("merecem correção"), std::string::npos) << a.verdict;
}

}  // namespace
}  // namespace kestrava
