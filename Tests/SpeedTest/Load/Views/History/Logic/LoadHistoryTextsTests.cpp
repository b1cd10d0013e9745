#include <gtest/gtest.h>

#include "../../Summary/ResultViewsSupport.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/History/Logic/LoadHistoryTexts.hpp"
#include "SpeedTest/Load/Views/Summary/Logic/LoadSummaryTexts.hpp"

namespace kestrava {
namespace {

LoadRunSummary concurrentRun() {
    LoadRunSummary r;
    r.probe.name = "Sala 2";
    r.peakActive = 1200;
    r.duration = 125;
    return r;
}

TEST(LoadHistoryTexts, LinesOfEachKindOfRun) {
    EXPECT_EQ(LoadHistoryTexts::heading(45), "Bombardeios anteriores (45)");

    // A load path with a rupture and no loss-free step.
    auto r = concurrentRun();
    LoadAnalysis a;
    a.path = LoadPath{};
    LoadPath::Level rupture;
    rupture.stats.level = 1000;
    a.path->rupture = rupture;
    a.breakingPoint = LoadBreakingPoint{40, 1000, "recusas"};
    EXPECT_TRUE(LoadHistoryTexts::hadRupture(r, a));
    EXPECT_EQ(LoadHistoryTexts::line(r, a),
              "pico 1.200 conexões · perda desde o 1º degrau · ruptura 1.000 · 2 min 05 s");
    EXPECT_EQ(LoadHistoryTexts::title(r), "Conexões simultâneas · Sala 2");

    // A path's verdict wins over a stored breaking point the ramp only marked.
    r.breakingPoint = LoadBreakingPoint{10, 900, "recusas"};
    r.settings.stopAction = LoadStopAction::mark;
    a.path->rupture.reset();
    a.breakingPoint.reset();
    a.path->clearUpTo = 800;
    EXPECT_FALSE(LoadHistoryTexts::hadRupture(r, a));
    EXPECT_EQ(LoadHistoryTexts::line(r, a), "pico 1.200 conexões · sem perda até 800 · 2 min 05 s");
    // One the ramp went back on is not confirmed, but it happened.
    r.settings.stopAction = LoadStopAction::hold;
    EXPECT_TRUE(LoadHistoryTexts::hadRupture(r, a));
    EXPECT_EQ(LoadHistoryTexts::line(r, a),
              "pico 1.200 conexões · sem perda até 800 · ruptura não confirmada · 2 min 05 s");

    // An older record without a path.
    r.breakingPoint.reset();
    r.maxStableLevel = 800;
    a.path.reset();
    EXPECT_FALSE(LoadHistoryTexts::hadRupture(r, a));
    EXPECT_EQ(LoadHistoryTexts::line(r, a), "pico 1.200 conexões · sustentado 800 · 2 min 05 s");
    r.breakingPoint = LoadBreakingPoint{10, 900, "recusas"};
    a.breakingPoint = r.breakingPoint;
    EXPECT_TRUE(LoadHistoryTexts::hadRupture(r, a));
    EXPECT_EQ(LoadHistoryTexts::line(r, a), "pico 1.200 conexões · sustentado 800 · ruptura 900 · 2 min 05 s");

    // A churn run: its rate per second, the most connections accepted in
    // one second, not attempted.
    r.settings.mode = LoadModeChoice::churn;
    EXPECT_EQ(LoadHistoryTexts::title(r).rfind("Conexões por segundo · ", 0), 0u);
    EXPECT_EQ(LoadHistoryTexts::line(r, a).rfind("até 0/s · ", 0), 0u);
    LoadSample s;
    s.stage = LoadStage::load;
    s.level = 1000;
    s.attempts = 1002;
    s.accepted = 547;
    r.samples.push_back(s);
    EXPECT_EQ(LoadHistoryTexts::line(r, a).rfind("até 547/s · ", 0), 0u) << LoadHistoryTexts::line(r, a);
}

// Stopped while it filled the network: no load connection ever opened, so
// neither a peak of 0 nor a seal of success.
TEST(LoadHistoryTexts, ARunStoppedDuringCalibrationSaysSo) {
    auto r = test::calibrationStopRun();
    const auto a = LoadAnalysis::analyze(r);
    EXPECT_TRUE(LoadHistoryTexts::interrupted(a));
    EXPECT_FALSE(LoadHistoryTexts::hadRupture(r, a));
    EXPECT_EQ(LoadHistoryTexts::line(r, a), "interrompido durante a calibração · 6,0 s");
    r.settings.mode = LoadModeChoice::churn;
    EXPECT_EQ(LoadHistoryTexts::line(r, LoadAnalysis::analyze(r)), "interrompido durante a calibração · 6,0 s");

    // The control group's figures make no load run.
    EXPECT_GT(r.attempts, 0u);
    EXPECT_GT(r.peakActive, 0);
    // One load sample is enough to be a load run.
    LoadSample s;
    s.t = 4;
    s.level = 1000;
    s.active = 10;
    s.stage = LoadStage::load;
    r.samples.push_back(s);
    r.settings.mode = LoadModeChoice::concurrent;
    r.peakActive = 10;
    const auto loaded = LoadAnalysis::analyze(r);
    EXPECT_FALSE(LoadHistoryTexts::interrupted(loaded));
    EXPECT_EQ(LoadHistoryTexts::line(r, loaded).rfind("pico 10 conexões · ", 0), 0u);
}

// The line of a run and its summary card tell the same of a rupture: a
// breach the ramp acted on that the analysis does not confirm is "não
// confirmada" on both, and marked as one.
TEST(LoadHistoryTexts, TheLineAndTheSummaryCardTellTheSameRupture) {
    const auto clean = test::recordedRun("clean-2000");
    auto actedOn = clean;
    actedOn.breakingPoint = LoadBreakingPoint{60, 2000, "falhas ao abrir 68,0%"};
    actedOn.settings.stopAction = LoadStopAction::stop;
    auto marked = actedOn;
    marked.settings.stopAction = LoadStopAction::mark;
    const auto broke = test::recordedRun("churn-break");
    const auto brokeAt = LoadAnalysis::analyze(broke).breakingPoint;
    ASSERT_TRUE(brokeAt);
    struct Case {
        const char* name;
        LoadRunSummary run;
        std::string tile;
        std::string part;  // in the line; empty: no rupture named
        bool mark;
    };
    const std::vector<Case> cases{
        {"clean", clean, "não houve", "", false},
        {"acted on, not confirmed", actedOn, "não confirmada", "ruptura não confirmada", true},
        {"only marked, not confirmed", marked, "não houve", "", false},
        {"confirmed", broke, Fmt::integer(brokeAt->level), "ruptura " + Fmt::integer(brokeAt->level), true},
        {"stopped in calibration", test::calibrationStopRun(), "—", "", false},
    };
    for (const auto& c : cases) {
        const auto a = LoadAnalysis::analyze(c.run);
        EXPECT_EQ(LoadSummaryTexts::highlights(c.run, a)[1].value, c.tile) << c.name;
        const std::string line = LoadHistoryTexts::line(c.run, a);
        if (c.part.empty())
            EXPECT_EQ(line.find("ruptura"), std::string::npos) << c.name << ": " << line;
        else
            EXPECT_NE(line.find(c.part), std::string::npos) << c.name << ": " << line;
        EXPECT_EQ(LoadHistoryTexts::hadRupture(c.run, a), c.mark) << c.name;
    }
}

}  // namespace
}  // namespace kestrava
