#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadStatusTexts.hpp"

namespace kestrava {
namespace {

TEST(LoadStatusTexts, RunningTitlesTakeTheFirstRuleThatApplies) {
    LoadSettings concurrent;
    concurrent.rampLimit = 2000;
    LoadSettings churn;
    churn.mode = LoadModeChoice::churn;
    churn.churnRampLimit = 500;
    LoadSettings noRamp = concurrent;
    noRamp.rampEnabled = false;
    struct Case {
        LoadSettings run;
        LoadPanelMode panel;
        bool paused;
        std::int64_t level;
        std::string title;
    };
    for (const Case& c : std::vector<Case>{
             {concurrent, LoadPanelMode::expert, true, 12000, "Segurando em 12.000 conexões"},
             {noRamp, LoadPanelMode::expert, false, 100, "Segurando em 100 conexões"},
             {concurrent, LoadPanelMode::expert, false, 2500, "Segurando em 2.500 conexões (acima do limite da rampa)"},
             {churn, LoadPanelMode::expert, false, 600, "Segurando em 600 conexões/s (acima do limite da rampa)"},
             {churn, LoadPanelMode::normal, false, 500, "No alvo: 500 conexões, sustentando até você parar"},
             {concurrent, LoadPanelMode::expert, false, 2000, "No limite da rampa: 2.000 conexões"},
             {churn, LoadPanelMode::expert, false, 100, "Rampa subindo: 100 conexões/s"}})
        EXPECT_EQ(LoadStatusTexts::runningTitle(c.run, c.panel, c.paused, c.level), c.title);
}

// A Normal run whose ramp is at the target says so only once the connections
// are open: beside a tile of 100 open it never reads as 1.000 held.
TEST(LoadStatusTexts, ANormalRunAtItsTargetSaysHowManyAreOpenUntilAllAre) {
    LoadSettings normal = LoadSettings::normal(1000);
    ASSERT_EQ(normal.limit(), 1000);
    EXPECT_EQ(LoadStatusTexts::runningTitle(normal, LoadPanelMode::normal, false, 1000, 100),
              "Abrindo até o alvo: 100 de 1.000 conexões");
    EXPECT_EQ(LoadStatusTexts::runningTitle(normal, LoadPanelMode::normal, false, 1000, 1000),
              "No alvo: 1.000 conexões, sustentando até você parar");
    EXPECT_EQ(LoadStatusTexts::runningTitle(normal, LoadPanelMode::normal, false, 1000, std::nullopt),
              "No alvo: 1.000 conexões, sustentando até você parar");
}

TEST(LoadStatusTexts, PhaseTitlesAndDetailLine) {
    EXPECT_EQ(LoadStatusTexts::peakTitle(true, nullptr), "Medindo o download: " + Fmt::speed(0.0));
    LoadSample sample;
    sample.txMbps = 94.3;
    EXPECT_EQ(LoadStatusTexts::peakTitle(false, &sample), "Medindo o upload: " + Fmt::speed(94.3));
    LoadSettings run;
    run.backgroundPercent = 80;
    EXPECT_EQ(LoadStatusTexts::fillingTitle(run), "Enchendo a rede: 80% do pico · medindo a referência");

    run.maxMinutes = 10;
    EXPECT_EQ(LoadStatusTexts::detail(130, run, std::string("Probe & Cia (10.0.0.2)")),
              "2:10 de 10:00 · Probe & Cia (10.0.0.2)");
    run.maxMinutes = 90;
    EXPECT_EQ(LoadStatusTexts::detail(5, run, std::nullopt), "0:05 de 1:30:00 · ");
    run.maxMinutes = 0;
    EXPECT_EQ(LoadStatusTexts::detail(5, run, std::nullopt), "0:05 · ");
    run.maxMinutes = INT64_MAX;
    EXPECT_NO_THROW(LoadStatusTexts::detail(5, run, std::nullopt));
}

TEST(LoadStatusTexts, BackgroundChipNamesOnlyTheTargetsSet) {
    LoadSettings run;
    run.backgroundPercent = 50;
    EXPECT_EQ(LoadStatusTexts::backgroundText(false, run, 400.0, std::nullopt), "Rede a 50%: ↓ " + Fmt::speed(400.0));
    EXPECT_EQ(LoadStatusTexts::backgroundText(false, run, 400.0, 90.0),
              "Rede a 50%: ↓ " + Fmt::speed(400.0) + " · ↑ " + Fmt::speed(90.0));
    EXPECT_EQ(LoadStatusTexts::backgroundText(false, run, std::nullopt, 90.0), "Rede a 50%: ↑ " + Fmt::speed(90.0));
    EXPECT_FALSE(LoadStatusTexts::backgroundText(false, run, std::nullopt, std::nullopt));
    EXPECT_FALSE(LoadStatusTexts::backgroundText(true, run, 400.0, 90.0));
    EXPECT_EQ(LoadStatusTexts::stableChip(1500), "Sustentado: 1.500");
    EXPECT_EQ(LoadStatusTexts::breachChip(2000), "Ruptura: 2.000");
}

}  // namespace
}  // namespace kestrava
