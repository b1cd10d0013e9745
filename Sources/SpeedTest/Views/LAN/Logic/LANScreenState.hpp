#pragma once
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"

#include <optional>

namespace kestrava {

// What the LAN screen reads of its model and selection at one moment, as
// plain values.
struct LANScreenState {
    bool isRunning = false;
    std::optional<ProbeProblem> probeProblem;
    std::optional<OpenSpeedTestProblem> problem;
    bool hasErrorMessage = false;
    bool wasCancelled = false;
    bool localNetworkDenied = false;
    bool hasLastResult = false;
    bool lastResultIsProbe = false;
    bool hasProbes = false;
    bool openSpeedTestMode = false;
    bool plannedProbe = false;  // the planned server is a probe
    bool activeProbe = false;   // the running test's server is a probe
    bool liveHasProbe = false;  // the probe described itself during this run
    bool liveMeasured = false;  // a download or the idle latency was measured
    std::optional<double> probeCPU;
};

}  // namespace kestrava
