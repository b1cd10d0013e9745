#pragma once
#include "ProbeMenuBar/Model/ProbeAppServerState.hpp"
#include "ProbeServer/Status/ProbeLiveLoad.hpp"
#include "ProbeServer/Status/ProbeLiveTest.hpp"

#include <optional>
#include <string>

namespace kestrava {

// The few words of the tray: the status symbol's name and the one-line
// description of a running test or load test. Pure functions.
struct ProbeTexts {
    ProbeTexts() = delete;

    // "exclamationmark.triangle" for a failed server, then a live load test
    // "bolt.horizontal.circle.fill", a live test
    // "arrow.up.arrow.down.circle.fill", a problem "exclamationmark.triangle",
    // else "dot.radiowaves.left.and.right".
    static std::string statusSymbol(const ProbeAppServerState& serverState, const std::optional<ProbeLiveTest>& live,
                                    bool hasProblem, const std::optional<ProbeLiveLoad>& load);
    static std::string liveLine(const ProbeLiveTest& live);
    static std::string loadLine(const ProbeLiveLoad& load);
};

}  // namespace kestrava
