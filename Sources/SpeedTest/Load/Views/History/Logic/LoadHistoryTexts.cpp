#include "SpeedTest/Load/Views/History/Logic/LoadHistoryTexts.hpp"

#include <cctype>
#include <vector>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"

namespace kestrava {

std::string LoadHistoryTexts::heading(std::size_t count) {
    return "Bombardeios anteriores (" + std::to_string(count) + ")";
}

std::string LoadHistoryTexts::title(const LoadRunSummary& run) {
    const bool churn = run.settings.mode == LoadModeChoice::churn;
    return std::string(churn ? "Conexões por segundo" : "Conexões simultâneas") + " · " + run.probe.displayName();
}

bool LoadHistoryTexts::hadRupture(const LoadRunSummary& run, const std::optional<LoadPath>& path) {
    if (interrupted(run)) return false;
    return path ? path->rupture.has_value() : run.breakingPoint.has_value();
}

bool LoadHistoryTexts::interrupted(const LoadRunSummary& run) { return LoadAnalysis::stoppedInCalibration(run); }

std::string LoadHistoryTexts::line(const LoadRunSummary& run, const std::optional<LoadPath>& path) {
    std::vector<std::string> parts;
    if (interrupted(run)) {
        // No load connection opened: a "pico 0" would read as a network that took none.
        std::string what(LoadAnalysis::calibrationTitle);
        what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
        return what + " · " + Fmt::duration(run.duration);
    }
    if (run.settings.mode == LoadModeChoice::churn)
        parts.push_back("até " + Fmt::integer(run.peakRate()) + "/s");
    else
        parts.push_back("pico " + Fmt::integer(run.peakActive));
    if (!path) {
        if (run.maxStableLevel) parts.push_back("sustentado " + Fmt::integer(*run.maxStableLevel));
        if (run.breakingPoint) parts.push_back("ruptura " + Fmt::integer(run.breakingPoint->level));
    } else {
        parts.push_back(path->clearUpTo ? "sem perda até " + Fmt::integer(*path->clearUpTo)
                                        : std::string("perda desde o 1º degrau"));
        if (path->rupture) parts.push_back("ruptura " + Fmt::integer(path->rupture->stats.level));
    }
    parts.push_back(Fmt::duration(run.duration));
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) text += " · " + parts[i];
    return text;
}

}  // namespace kestrava
