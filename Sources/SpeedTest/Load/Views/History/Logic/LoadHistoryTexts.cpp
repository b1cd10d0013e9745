#include "SpeedTest/Load/Views/History/Logic/LoadHistoryTexts.hpp"

#include <cctype>
#include <vector>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"
#include "SpeedTest/Load/Views/Logic/LoadRupture.hpp"

namespace kestrava {

std::string LoadHistoryTexts::heading(std::size_t count) {
    return "Bombardeios anteriores (" + std::to_string(count) + ")";
}

std::string LoadHistoryTexts::title(const LoadRunSummary& run) {
    const bool churn = run.settings.mode == LoadModeChoice::churn;
    return std::string(churn ? "Conexões por segundo" : "Conexões simultâneas") + " · " + run.probe.displayName();
}

bool LoadHistoryTexts::hadRupture(const LoadRunSummary& run, const LoadAnalysis& analysis) {
    return LoadRupture::of(run, analysis).happened();
}

bool LoadHistoryTexts::interrupted(const LoadAnalysis& analysis) { return !analysis.graded; }

std::string LoadHistoryTexts::line(const LoadRunSummary& run, const LoadAnalysis& analysis) {
    std::vector<std::string> parts;
    if (interrupted(analysis)) {
        // No load connection opened: a "pico 0" would read as a network that took none.
        std::string what(LoadAnalysis::calibrationTitle);
        what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
        return what + " · " + Fmt::duration(run.duration);
    }
    if (run.settings.mode == LoadModeChoice::churn)
        parts.push_back("até " + Fmt::integer(run.peakRate()) + "/s");
    else
        parts.push_back("pico " + Fmt::integer(run.peakActive) + " conexões");
    if (!analysis.path) {
        if (run.maxStableLevel) parts.push_back("sustentado " + Fmt::integer(*run.maxStableLevel));
    } else {
        parts.push_back(analysis.path->clearUpTo ? "sem perda até " + Fmt::integer(*analysis.path->clearUpTo)
                                                 : std::string("perda desde o 1º degrau"));
    }
    const LoadRupture rupture = LoadRupture::of(run, analysis);
    if (rupture.kind == LoadRupture::Kind::confirmed) parts.push_back("ruptura " + Fmt::integer(rupture.level));
    if (rupture.kind == LoadRupture::Kind::unconfirmed) parts.emplace_back("ruptura não confirmada");
    parts.push_back(Fmt::duration(run.duration));
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) text += " · " + parts[i];
    return text;
}

}  // namespace kestrava
