#include "SpeedTest/Views/LAN/Logic/LANScreenRules.hpp"

#include <cmath>

namespace kestrava {

bool LANScreenRules::showsProbe(const LANScreenState& s) {
    if (!s.isRunning) return s.plannedProbe;
    return s.liveHasProbe || s.activeProbe;
}

bool LANScreenRules::showsProbeProblem(const LANScreenState& s) {
    if (!s.probeProblem || s.isRunning) return false;
    // The requirement notice above already explains a denied permission.
    return !(s.probeProblem->kind() == ProbeProblem::Kind::unreachable && s.localNetworkDenied);
}

bool LANScreenRules::showsServerProblem(const LANScreenState& s) { return s.problem && !s.isRunning; }

bool LANScreenRules::showsCPUNotice(const LANScreenState& s) {
    return s.isRunning && s.probeCPU && std::isfinite(*s.probeCPU) && *s.probeCPU >= cpuNoticeFrom;
}

bool LANScreenRules::showsProbeHelp(const LANScreenState& s) {
    // A problem that suggests setup carries the setup panel in its own card.
    return s.hasProbes && !(s.probeProblem && s.probeProblem->suggestsSetup());
}

bool LANScreenRules::showsServerHelp(const LANScreenState& s) {
    return s.openSpeedTestMode && !(s.problem && s.problem->suggestsInstall());
}

bool LANScreenRules::methodIsProbe(const LANScreenState& s) {
    if (showsProbe(s)) return true;
    if (s.isRunning) return false;
    return s.hasLastResult && s.lastResultIsProbe;
}

LANScreenRules::FigureSource LANScreenRules::figureSource(const LANScreenState& s) {
    // A test that failed after measuring something keeps what it measured.
    if (s.hasErrorMessage && s.liveMeasured) return FigureSource::live;
    if (!s.isRunning && s.hasLastResult) return FigureSource::lastResult;
    return FigureSource::plannedLive;
}

}  // namespace kestrava
