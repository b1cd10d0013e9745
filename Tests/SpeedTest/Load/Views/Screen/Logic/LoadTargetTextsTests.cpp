#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpeedTest/Load/Views/Screen/Logic/LoadTargetTexts.hpp"

namespace kestrava {
namespace {

// The tag follows the LAN card's rule: nothing while our own run is on its
// way, what the last start aimed at the probe found, and no "pronto" beside a
// start that cannot happen.
TEST(LoadTargetTexts, TheReadinessTakesTheFirstReasonThatApplies) {
    using R = LoadTargetTexts::Readiness;
    using F = LoadTargetTexts::ReadinessFacts;
    struct Case {
        const char* name;
        F facts;
        R readiness;
    };
    for (const Case& c : std::vector<Case>{
             {"own run starting", {.ownRunStarting = true, .busy = true}, R::none},
             {"busy", {.busy = true, .hasLoad = false, .tcpBlocked = true}, R::busy},
             {"no load test", {.hasLoad = false, .tcpBlocked = true}, R::outdated},
             {"port closed", {.tcpBlocked = true, .lastStart = R::silent}, R::firewall},
             {"unreachable at the last start", {.lastStart = R::silent, .canStart = true}, R::silent},
             {"busy at the last start", {.lastStart = R::busy}, R::busy},
             {"refused at the last start", {.lastStart = R::none}, R::none},
             {"outside the local ranges", {.canStart = false}, R::none},
             {"ready", {}, R::ready},
         })
        EXPECT_EQ(LoadTargetTexts::readiness(c.facts), c.readiness) << c.name;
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
