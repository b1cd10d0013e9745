#include <gtest/gtest.h>

#include "SpeedTest/Views/LAN/Logic/LANScreenRules.hpp"
#include "SpeedTest/Views/LAN/Logic/ProblemCardRules.hpp"

#include <cmath>
#include <limits>

namespace kestrava {
namespace {

using Rules = LANScreenRules;
using PK = ProbeProblem::Kind;
using SK = OpenSpeedTestProblem::Kind;

ProbeProblem probe(PK kind) { return ProbeProblem(kind, "t", "m"); }
OpenSpeedTestProblem server(SK kind) { return OpenSpeedTestProblem(kind, "t", "m"); }

TEST(LANScreenRules, AnUnreachableProbeWithAccessDeniedLeavesTheExplanationToTheRequirementNotice) {
    struct Case {
        PK kind;
        bool denied;
        bool running;
        bool shown;
    };
    for (const Case c : {Case{PK::unreachable, true, false, false}, Case{PK::unreachable, false, false, true},
                         Case{PK::notRunning, true, false, true}, Case{PK::busy, false, true, false}}) {
        LANScreenState s;
        s.probeProblem = probe(c.kind);
        s.localNetworkDenied = c.denied;
        s.isRunning = c.running;
        EXPECT_EQ(Rules::showsProbeProblem(s), c.shown) << rawValue(c.kind) << c.denied << c.running;
    }
}

TEST(LANScreenRules, HelpSectionsStepAsideWhileAProblemCardCarriesTheirHelp) {
    LANScreenState s;
    EXPECT_FALSE(Rules::showsProbeHelp(s)) << "no probe listed";
    s.hasProbes = true;
    EXPECT_TRUE(Rules::showsProbeHelp(s));
    s.probeProblem = probe(PK::notRunning);
    EXPECT_FALSE(Rules::showsProbeHelp(s));
    s.probeProblem = probe(PK::busy);
    EXPECT_TRUE(Rules::showsProbeHelp(s));
    s.isRunning = true;  // a running test changes neither
    EXPECT_TRUE(Rules::showsProbeHelp(s));

    LANScreenState o;
    EXPECT_FALSE(Rules::showsServerHelp(o));
    o.openSpeedTestMode = true;
    EXPECT_TRUE(Rules::showsServerHelp(o));
    for (SK k : {SK::nothingListening, SK::noResponse, SK::notOpenSpeedTest}) {
        o.problem = server(k);
        EXPECT_FALSE(Rules::showsServerHelp(o)) << rawValue(k);
    }
    o.problem = server(SK::unreachable);
    EXPECT_TRUE(Rules::showsServerHelp(o));
}

TEST(LANScreenRules, TheProbeFormFollowsThePlanWhenIdleAndTheRunWhileRunning) {
    LANScreenState s;
    EXPECT_FALSE(Rules::showsProbe(s));
    s.plannedProbe = true;
    EXPECT_TRUE(Rules::showsProbe(s));
    s.isRunning = true;
    EXPECT_FALSE(Rules::showsProbe(s)) << "the plan does not count during a run";
    s.activeProbe = true;
    EXPECT_TRUE(Rules::showsProbe(s));
    s.activeProbe = false;
    s.liveHasProbe = true;
    EXPECT_TRUE(Rules::showsProbe(s));

    // The method note: an idle screen with an OpenSpeedTest plan still speaks
    // of the probe that gave the last result.
    LANScreenState m;
    m.hasLastResult = true;
    m.lastResultIsProbe = true;
    EXPECT_TRUE(Rules::methodIsProbe(m));
    m.isRunning = true;
    EXPECT_FALSE(Rules::methodIsProbe(m));
}

TEST(LANScreenRules, FiguresKeepWhatAFailedRunMeasured) {
    struct Case {
        bool error, measured, running, last;
        Rules::FigureSource source;
    };
    using F = Rules::FigureSource;
    for (const Case c : {Case{true, true, false, true, F::live}, Case{true, false, false, true, F::lastResult},
                         Case{false, false, false, true, F::lastResult}, Case{false, true, true, true, F::plannedLive},
                         Case{false, false, false, false, F::plannedLive}}) {
        LANScreenState s;
        s.hasErrorMessage = c.error;
        s.liveMeasured = c.measured;
        s.isRunning = c.running;
        s.hasLastResult = c.last;
        EXPECT_EQ(Rules::figureSource(s), c.source) << c.error << c.measured << c.running << c.last;
    }
}

TEST(LANScreenRules, TheCPUNoticeStandsFromEightyFivePercentOnlyDuringARun) {
    struct Case {
        double cpu;
        bool running;
        bool shown;
    };
    for (const Case c : {Case{85, true, true}, Case{84.9, true, false}, Case{99, false, false},
                         Case{std::numeric_limits<double>::quiet_NaN(), true, false},
                         Case{std::numeric_limits<double>::infinity(), true, false}}) {
        LANScreenState s;
        s.isRunning = c.running;
        s.probeCPU = c.cpu;
        EXPECT_EQ(Rules::showsCPUNotice(s), c.shown) << c.cpu << c.running;
    }
    LANScreenState none;
    none.isRunning = true;
    EXPECT_FALSE(Rules::showsCPUNotice(none));
}

TEST(LANScreenRules, CaptionAndTaskKeys) {
    EXPECT_EQ(Rules::idleCaption(false), "pronto para testar");
    EXPECT_EQ(Rules::idleCaption(true), "escolha o alvo");
    EXPECT_EQ(Rules::manualProbeKey("10.0.0.5", std::string("eth0")), "10.0.0.5|eth0");
    EXPECT_EQ(Rules::manualProbeKey("", std::nullopt), "|-");
}

TEST(ProblemCardRules, NoticeKindsAndExtrasPerKind) {
    for (PK k : {PK::notRunning, PK::noResponse, PK::tcpBlocked, PK::unreachable, PK::busy})
        EXPECT_EQ(ProblemCardRules::noticeKind(k), NoticeKind::warning) << rawValue(k);
    for (PK k : {PK::incompatible, PK::other}) EXPECT_EQ(ProblemCardRules::noticeKind(k), NoticeKind::error);
    for (SK k : {SK::nothingListening, SK::noResponse, SK::notOpenSpeedTest, SK::unreachable, SK::httpsRequired,
                 SK::tlsFailed}) {
        EXPECT_EQ(ProblemCardRules::noticeKind(k), NoticeKind::warning) << rawValue(k);
        EXPECT_EQ(ProblemCardRules::offersNetworkSettings(k), k == SK::unreachable) << rawValue(k);
    }
    EXPECT_EQ(ProblemCardRules::noticeKind(SK::other), NoticeKind::error);
    EXPECT_FALSE(ProblemCardRules::offersNetworkSettings(SK::other));
}

}  // namespace
}  // namespace kestrava
