#include "SpeedTest/Load/LoadAnalysis/LoadNarrative.hpp"

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysisRules.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {

std::string LoadNarrative::headline(const LoadRunSummary& run) { return headline(run, LoadAnalysis::analyze(run)); }

std::string LoadNarrative::headline(const LoadRunSummary& run, const LoadAnalysis& a) {
    if (!a.graded)
        return "O Bombardeio foi interrompido durante a calibração, antes de abrir as conexões (" +
               loadrules::endText(run.endReason) + ").";
    if (!a.path) return loadrules::upperFirst(rawHeadline(run, a.breakingPoint));
    const auto& p = *a.path;
    std::string out = p.headline();
    if (p.rupture) {
        out += "; ponto de ruptura em " + Fmt::integer(p.rupture->stats.level) + " " + p.unit;
        if (auto e = p.rupture->mainEffect()) out += " (" + *e + ")";
    } else if (auto w = p.firstWorse(); p.clearUpTo && w) {
        out += "; a partir de " + Fmt::integer(w->stats.level) + ", " + std::to_string(w->health.value_or(0)) + "%";
    }
    if (p.reference().source == LoadPathReference::Source::filledNetwork)
        out += ", comparado com a rede já cheia antes das conexões";
    return out + ".";
}

std::string LoadNarrative::rawHeadline(const LoadRunSummary& run, const std::optional<LoadBreakingPoint>& bp) {
    const std::string unit = run.settings.mode == LoadModeChoice::churn ? "conexões/s" : "conexões";
    if (bp) {
        std::string out;
        if (run.maxStableLevel) out = "Sustentou " + Fmt::integer(*run.maxStableLevel) + " " + unit + " sem problema; ";
        // The cause keeps brackets of its own: it follows a colon, not another bracket.
        return out + "a partir de " + Fmt::integer(bp->level) + " " + unit + " começaram os problemas: " + bp->cause +
               ".";
    }
    if (run.maxStableLevel)
        return "Sustentou " + Fmt::integer(*run.maxStableLevel) + " " + unit + " com " + run.probe.displayName() +
               " sem falhas e com a latência dentro do limite.";
    auto rate = run.failureRatePercent();
    if (run.peakActive > 0 && (!rate || *rate < 1))
        return "Chegou a " + Fmt::integer(run.peakActive) +
               " conexões abertas, mas nenhum nível ficou tempo suficiente sem alerta para contar como sustentado.";
    return std::string("O Bombardeio terminou antes de sustentar um nível (") + loadrules::endText(run.endReason) +
           ").";
}

}  // namespace kestrava
