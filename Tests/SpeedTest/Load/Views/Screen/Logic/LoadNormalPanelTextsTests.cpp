#include <gtest/gtest.h>

#include <optional>

#include "SpeedTest/Load/Views/Screen/Logic/LoadNormalPanelTexts.hpp"

namespace kestrava {
namespace {

TEST(LoadNormalPanelTexts, ProgressAndMaximumLine) {
    LoadSample last;
    last.active = 4200;
    EXPECT_FALSE(LoadNormalPanelTexts::progress(true, false, false, &last));
    EXPECT_FALSE(LoadNormalPanelTexts::progress(false, true, true, &last));
    EXPECT_EQ(LoadNormalPanelTexts::progress(false, false, true, &last), "abertas agora: 4.200");
    EXPECT_EQ(LoadNormalPanelTexts::progress(false, false, true, nullptr), "preparando…");
    EXPECT_EQ(LoadNormalPanelTexts::progress(false, false, false, &last), "preparando…");

    EXPECT_EQ(LoadNormalPanelTexts::maximumLine(8000, 8000, 15000), "Máximo: 8.000 conexões (limite do Probe).");
    EXPECT_EQ(LoadNormalPanelTexts::maximumLine(15000, std::nullopt, 15000),
              "Máximo: 15.000 conexões (limite deste computador).");
}

TEST(LoadNormalPanelTexts, StepsTickAsTheRunAdvances) {
    auto steps = LoadNormalPanelTexts::steps(false, false, false, 0, 10000);
    EXPECT_EQ(steps.texts[2],
              "Abre conexões de 1.000 em 1.000 a cada 5 s até o alvo; cada uma faz um pedido a cada 5 s.");
    EXPECT_EQ(steps.done, (std::array<bool, 4>{false, false, false, false}));
    steps = LoadNormalPanelTexts::steps(true, true, true, 9000, 10000);
    EXPECT_EQ(steps.done, (std::array<bool, 4>{true, true, false, false}));
    steps = LoadNormalPanelTexts::steps(true, true, true, 10000, 10000);
    EXPECT_EQ(steps.done, (std::array<bool, 4>{true, true, true, false}));

    EXPECT_FALSE(LoadNormalPanelTexts::incrementEnabled(15000, 15000));
    EXPECT_TRUE(LoadNormalPanelTexts::incrementEnabled(14000, 15000));
    EXPECT_FALSE(LoadNormalPanelTexts::resetEnabled(10000));
    EXPECT_EQ(LoadNormalPanelTexts::resetTooltip(), "Volta o alvo para 10.000 conexões");
}

}  // namespace
}  // namespace kestrava
