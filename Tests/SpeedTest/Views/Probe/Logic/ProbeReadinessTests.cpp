// The readiness chip's one rule, as each screen hands in what it knows.
#include <gtest/gtest.h>

#include "SpeedTest/Views/Probe/Logic/ProbeReadiness.hpp"

namespace kestrava {
namespace {

using R = ProbeReadiness;
using C = R::Contact;

struct Case {
    const char* what;
    R::Facts facts;
    std::optional<std::string_view> chip;  // none: no chip at all
};

TEST(ProbeReadiness, OneRuleForEveryScreen) {
    const Case cases[] = {
        {"a listed probe, nothing against it", {}, "pronto"},
        {"our own run against it", {.ownRun = true}, std::nullopt},
        {"our own run wins over what the probe said before",
         {.ownRun = true, .busy = true, .lastContact = C::silent},
         std::nullopt},
        {"busy with another client", {.busy = true}, "ocupado"},
        {"busy comes before a closed port", {.busy = true, .tcpBlocked = true}, "ocupado"},
        {"its TCP port closed", {.tcpBlocked = true}, "firewall"},
        // The path map's "o Kestrava Probe não está aberto nesse PC" and the
        // load screen's "Não deu para falar com o Probe".
        {"the last contact found nothing listening", {.lastContact = C::silent}, "sem resposta"},
        {"the last contact found it busy", {.lastContact = C::busy}, "ocupado"},
        {"the last contact found it blocked", {.lastContact = C::firewall}, "firewall"},
        {"the last contact found an old edition", {.lastContact = C::incompatible}, "incompatível"},
        {"the last contact failed otherwise", {.lastContact = C::failed}, std::nullopt},
        // The load screen's "O Bombardeio só funciona com Probes na rede local".
        {"a probe the screen cannot start against", {.usable = false}, std::nullopt},
        {"a failed contact says more than the start refusal",
         {.lastContact = C::silent, .usable = false},
         "sem resposta"},
    };
    for (const auto& c : cases) {
        const auto chip = R::chip(R::state(c.facts));
        if (c.chip) {
            ASSERT_TRUE(chip) << c.what;
            EXPECT_EQ(chip->text, *c.chip) << c.what;
        } else {
            EXPECT_FALSE(chip) << c.what << ": " << chip->text;
        }
    }
    EXPECT_EQ(R::chip(R::State::ready)->quality, Quality::excellent);
    EXPECT_EQ(R::chip(R::State::busy)->quality, Quality::fair);
    EXPECT_EQ(R::chip(R::State::silent)->quality, Quality::poor);
}

TEST(ProbeReadiness, WhatAFailureOfTheProtocolClientSaysOfTheProbe) {
    using K = ProbeFailure::Kind;
    for (auto k : {K::refused, K::timeout, K::unreachable, K::noResponse, K::stalled})
        EXPECT_EQ(R::contact(k), C::silent) << static_cast<int>(k);
    EXPECT_EQ(R::contact(K::busy), C::busy);
    EXPECT_EQ(R::contact(K::incompatible), C::incompatible);
    EXPECT_EQ(R::contact(K::udpBlocked), C::firewall);
    for (auto k : {K::interface, K::protocolViolation, K::limits, K::probeError, K::socket, K::closed})
        EXPECT_EQ(R::contact(k), C::failed) << static_cast<int>(k);
}

}  // namespace
}  // namespace kestrava
