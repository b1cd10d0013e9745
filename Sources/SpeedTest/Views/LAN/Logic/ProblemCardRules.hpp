#pragma once
#include "DesignSystem/Logic/NoticeKind.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"

namespace kestrava {

// The form of the LAN screen's problem cards for each kind of problem.
struct ProblemCardRules {
    ProblemCardRules() = delete;

    static NoticeKind noticeKind(ProbeProblem::Kind kind) {
        return kind == ProbeProblem::Kind::incompatible || kind == ProbeProblem::Kind::other ? NoticeKind::error
                                                                                             : NoticeKind::warning;
    }
    static NoticeKind noticeKind(OpenSpeedTestProblem::Kind kind) {
        return kind == OpenSpeedTestProblem::Kind::other ? NoticeKind::error : NoticeKind::warning;
    }
    // An unreachable server may be this computer's network: its settings are offered.
    static bool offersNetworkSettings(OpenSpeedTestProblem::Kind kind) {
        return kind == OpenSpeedTestProblem::Kind::unreachable;
    }
};

}  // namespace kestrava
