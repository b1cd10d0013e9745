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

}  // namespace
}  // namespace kestrava
