#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpeedTest/Load/Views/Screen/Logic/LoadTargetTexts.hpp"

namespace kestrava {
namespace {

TEST(LoadTargetTexts, TheBadgeTakesTheFirstReasonThatApplies) {
    struct Case {
        bool busy, hasLoad, blocked;
        Quality quality;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{{true, false, true, Quality::fair, "ocupado"},
                                           {false, false, true, Quality::poor, "atualizar"},
                                           {false, true, true, Quality::poor, "firewall"},
                                           {false, true, false, Quality::excellent, "pronto"}}) {
        const auto [quality, text] = LoadTargetTexts::badge(c.busy, c.hasLoad, c.blocked);
        EXPECT_EQ(quality, c.quality) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

TEST(LoadTargetTexts, MenuEntriesNameTheStateAndEscapeAmpersands) {
    EXPECT_EQ(LoadTargetTexts::menuItem("Sala", "10.0.0.2", false, true), "Sala — 10.0.0.2");
    EXPECT_EQ(LoadTargetTexts::menuItem("Sala", "10.0.0.2", true, false), "Sala — 10.0.0.2 — ocupado");
    EXPECT_EQ(LoadTargetTexts::menuItem("Sala", "10.0.0.2", false, false),
              "Sala — 10.0.0.2 — sem Bombardeio (atualizar)");
    EXPECT_EQ(LoadTargetTexts::menuItem("P&D <b>", "10.0.0.3", false, true), "P&&D <b> — 10.0.0.3");
    EXPECT_EQ(LoadTargetTexts::escapedForMenu("&&"), "&&&&");
    EXPECT_EQ(LoadTargetTexts::originText("Escritório"), "a partir de Escritório");
}

}  // namespace
}  // namespace kestrava
