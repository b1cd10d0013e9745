#pragma once
#include <optional>
#include <string>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {

// What one line of the list of earlier runs says.
struct LoadHistoryTexts {
    LoadHistoryTexts() = delete;

    static constexpr std::size_t shownRuns = 30;

    // "Bombardeios anteriores (<n>)".
    static std::string heading(std::size_t count);
    // "<mode> · <probe>".
    static std::string title(const LoadRunSummary& run);
    // Stopped during calibration: no load connection, no result to mark.
    static bool interrupted(const LoadAnalysis& analysis);
    // Broke, confirmed or not, as the summary card tells it.
    static bool hadRupture(const LoadRunSummary& run, const LoadAnalysis& analysis);
    // "pico 1.200 conexões · sem perda até 800 · ruptura 1.000 · 2 min 05 s";
    // "interrompido durante a calibração · 6 s".
    static std::string line(const LoadRunSummary& run, const LoadAnalysis& analysis);
};

}  // namespace kestrava
