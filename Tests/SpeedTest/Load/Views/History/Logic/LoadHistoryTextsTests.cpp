#include <gtest/gtest.h>

#include "SpeedTest/Load/Views/History/Logic/LoadHistoryTexts.hpp"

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
    LoadPath path;
    LoadPath::Level rupture;
    rupture.stats.level = 1000;
    path.rupture = rupture;
    EXPECT_TRUE(LoadHistoryTexts::hadRupture(r, path));
    EXPECT_EQ(LoadHistoryTexts::line(r, path), "pico 1.200 · perda desde o 1º degrau · ruptura 1.000 · 2 min 05 s");
    EXPECT_EQ(LoadHistoryTexts::title(r), "Conexões simultâneas · Sala 2");

    // A path's verdict wins over the stored breaking point.
    r.breakingPoint = LoadBreakingPoint{10, 900, "recusas"};
    path.rupture.reset();
    path.clearUpTo = 800;
    EXPECT_FALSE(LoadHistoryTexts::hadRupture(r, path));
    EXPECT_EQ(LoadHistoryTexts::line(r, path), "pico 1.200 · sem perda até 800 · 2 min 05 s");

    // An older record without a path.
    r.breakingPoint.reset();
    r.maxStableLevel = 800;
    EXPECT_FALSE(LoadHistoryTexts::hadRupture(r, std::nullopt));
    EXPECT_EQ(LoadHistoryTexts::line(r, std::nullopt), "pico 1.200 · sustentado 800 · 2 min 05 s");
    r.breakingPoint = LoadBreakingPoint{10, 900, "recusas"};
    EXPECT_TRUE(LoadHistoryTexts::hadRupture(r, std::nullopt));
    EXPECT_EQ(LoadHistoryTexts::line(r, std::nullopt), "pico 1.200 · sustentado 800 · ruptura 900 · 2 min 05 s");

    // A churn run: its rate per second.
    r.settings.mode = LoadModeChoice::churn;
    EXPECT_EQ(LoadHistoryTexts::title(r).rfind("Conexões por segundo · ", 0), 0u);
    EXPECT_EQ(LoadHistoryTexts::line(r, std::nullopt).rfind("até 0/s · ", 0), 0u);
}

// Stopped while it filled the network: no load connection ever opened, so
// neither a peak of 0 nor a seal of success.
TEST(LoadHistoryTexts, ARunStoppedDuringCalibrationSaysSo) {
    auto r = concurrentRun();
    r.peakActive = 0;
    r.peakLevel = 1000;
    r.duration = 6;
    for (int i = 0; i < 4; ++i) {
        LoadSample s;
        s.t = i;
        s.stage = LoadStage::filling;
        r.samples.push_back(s);
    }
    const auto path = r.loadPath();
    EXPECT_TRUE(LoadHistoryTexts::interrupted(r));
    EXPECT_FALSE(LoadHistoryTexts::hadRupture(r, path));
    EXPECT_EQ(LoadHistoryTexts::line(r, path), "interrompido durante a calibração · 6,0 s");
    r.settings.mode = LoadModeChoice::churn;
    EXPECT_EQ(LoadHistoryTexts::line(r, path), "interrompido durante a calibração · 6,0 s");

    // One load sample is enough to be a load run.
    LoadSample s;
    s.t = 4;
    s.level = 1000;
    s.active = 10;
    s.stage = LoadStage::load;
    r.samples.push_back(s);
    r.settings.mode = LoadModeChoice::concurrent;
    r.peakActive = 10;
    EXPECT_FALSE(LoadHistoryTexts::interrupted(r));
    EXPECT_EQ(LoadHistoryTexts::line(r, r.loadPath()).rfind("pico 10 · ", 0), 0u);
}

}  // namespace
}  // namespace kestrava
