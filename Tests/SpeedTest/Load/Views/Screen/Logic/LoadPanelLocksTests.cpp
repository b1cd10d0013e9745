#include <gtest/gtest.h>

#include "SpeedTest/Load/Views/Screen/Logic/LoadPanelLocks.hpp"

namespace kestrava {
namespace {

using Control = LoadPanelLocks::Control;

TEST(LoadPanelLocks, RunChoicesLockDuringATestAndCardsFollowTheirSwitch) {
    LoadPanelLocks::Inputs running{.active = true};
    for (const Control c : {Control::panel, Control::mode, Control::timeLimit})
        EXPECT_TRUE(LoadPanelLocks::disabled(c, running));
    for (const Control c :
         {Control::rampContent, Control::backgroundContent, Control::failureThreshold, Control::latencyThreshold})
        EXPECT_FALSE(LoadPanelLocks::disabled(c, running));

    const LoadPanelLocks::Inputs off{
        .rampEnabled = false, .backgroundEnabled = false, .stopOnFailures = false, .stopOnLatency = true};
    EXPECT_FALSE(LoadPanelLocks::disabled(Control::panel, off));
    EXPECT_TRUE(LoadPanelLocks::disabled(Control::rampContent, off));
    EXPECT_TRUE(LoadPanelLocks::disabled(Control::backgroundContent, off));
    EXPECT_TRUE(LoadPanelLocks::disabled(Control::failureThreshold, off));
    EXPECT_FALSE(LoadPanelLocks::disabled(Control::latencyThreshold, off));

    EXPECT_EQ(LoadPanelLocks::opacity(false), 0.55);
    EXPECT_EQ(LoadPanelLocks::panelTooltip(true), "Pare o teste para trocar de painel.");
    EXPECT_EQ(LoadPanelLocks::panelTooltip(false), "Normal: só o alvo de conexões. Expert: todos os ajustes.");
}

}  // namespace
}  // namespace kestrava
