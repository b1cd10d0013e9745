#pragma once
#include "SpeedTest/Views/LAN/Logic/LANScreenState.hpp"

#include <optional>
#include <string>

namespace kestrava {

// The LAN screen's rules: each section stands exactly while its rule holds.
struct LANScreenRules {
    LANScreenRules() = delete;

    static constexpr double cpuNoticeFrom = 85;  // percent

    // Whether the screen presents a test against a probe.
    static bool showsProbe(const LANScreenState& s);
    static bool showsProbeProblem(const LANScreenState& s);
    static bool showsServerProblem(const LANScreenState& s);
    static bool showsError(const LANScreenState& s) { return !s.isRunning && s.hasErrorMessage; }
    static bool showsCancellation(const LANScreenState& s) { return !s.isRunning && s.wasCancelled; }
    static bool showsCPUNotice(const LANScreenState& s);
    static bool showsResults(const LANScreenState& s) { return !s.isRunning && s.hasLastResult; }
    static bool showsProbeHelp(const LANScreenState& s);
    static bool showsServerHelp(const LANScreenState& s);
    // The probe flag of the method note.
    static bool methodIsProbe(const LANScreenState& s);

    // Where the grid's figures come from.
    enum class FigureSource {
        live,        // the live figures as they stand
        lastResult,  // the last result's figures
        plannedLive  // live figures, their kind and UDP tiles following the plan
    };
    static FigureSource figureSource(const LANScreenState& s);
    // Before any probe answered in a run with no last result, the live
    // figures take the planned target's kind.
    static bool livePlansKind(const LANScreenState& s) { return !s.isRunning && !s.hasLastResult && !s.liveHasProbe; }

    static std::string idleCaption(bool hasStartIssue) {
        return hasStartIssue ? "escolha o alvo" : "pronto para testar";
    }
    // The typed probe's detection restarts on each of its keystrokes and on
    // each change of interface.
    static std::string manualProbeKey(const std::string& text, const std::optional<std::string>& interfaceName) {
        return text + "|" + interfaceName.value_or("-");
    }
};

}  // namespace kestrava
