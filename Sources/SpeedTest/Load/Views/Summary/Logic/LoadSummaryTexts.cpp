#include "SpeedTest/Load/Views/Summary/Logic/LoadSummaryTexts.hpp"

#include <algorithm>
#include <cctype>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadFormat/LoadTime.hpp"
#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"
#include "SpeedTest/Load/Views/Logic/LoadRupture.hpp"
#include "SpeedTest/Probe/Protocol/LoadEndReason.hpp"

namespace kestrava {

namespace {

const std::string dot = " · ";

std::optional<std::string> joined(const std::vector<std::string>& parts) {
    if (parts.empty()) return std::nullopt;
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) text += dot + parts[i];
    return text;
}

// The grade titles are plain ASCII but for "Crítica"; only the first letter changes.
std::string lowerFirst(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

std::string LoadSummaryTexts::title(bool isFromHistory) { return isFromHistory ? "Último Bombardeio" : "Resultado"; }

std::string LoadSummaryTexts::date(const LoadRunSummary& run, bool isFromHistory, Date now) {
    return isFromHistory ? Fmt::relative(run.date, now) : Fmt::dateTime(run.date);
}

std::string LoadSummaryTexts::ringLabel(const LoadAnalysis& analysis) {
    if (!analysis.graded) return "sem nota";
    return analysis.stressContext ? "no limite" : "estabilidade";
}

std::string LoadSummaryTexts::gradeLine(const LoadAnalysis& analysis) {
    if (!analysis.graded) return std::string(LoadAnalysis::calibrationTitle);
    return std::string(analysis.stressContext ? "Estabilidade no limite: " : "Estabilidade ") +
           lowerFirst(std::string(kestrava::title(analysis.grade)));
}

std::array<LoadSummaryTexts::Highlight, 3> LoadSummaryTexts::highlights(const LoadRunSummary& run,
                                                                        const LoadAnalysis& analysis) {
    using Ink = Highlight::Ink;
    const bool churn = run.settings.mode == LoadModeChoice::churn;
    const std::string unit = churn ? "conexões/s" : "conexões";
    const std::string seal = "checkmark.seal.fill";
    Highlight first;
    if (!analysis.path) {
        first = {"Sustentado", run.maxStableLevel ? Fmt::integer(*run.maxStableLevel) : "—", unit, Ink::excellent,
                 seal};
    } else if (analysis.path->clearUpTo) {
        first = {"Sem perda até", Fmt::integer(*analysis.path->clearUpTo), unit, Ink::excellent, seal};
    } else {
        first = {"Sem perda até", "—", std::nullopt, Ink::critical, seal};
    }
    const std::string bolt = "bolt.trianglebadge.exclamationmark.fill";
    Highlight second;
    const LoadRupture rupture = LoadRupture::of(run, analysis);
    switch (rupture.kind) {
    case LoadRupture::Kind::confirmed:
        second = {"Ruptura", Fmt::integer(rupture.level), unit, Ink::critical, bolt};
        break;
    // Something happened there, so never "não houve".
    case LoadRupture::Kind::unconfirmed:
        second = {"Ruptura", "não confirmada", std::nullopt, Ink::critical, bolt};
        break;
    case LoadRupture::Kind::none: second = {"Ruptura", "não houve", std::nullopt, Ink::excellent, bolt}; break;
    case LoadRupture::Kind::notMeasured:
        first = {"Sem perda até", "—", std::nullopt, Ink::neutral, seal};
        second = {"Ruptura", "—", std::nullopt, Ink::neutral, bolt};
        break;
    }
    Highlight third = churn ? Highlight{"Maior ritmo", Fmt::integer(run.peakRate()), "conexões/s", Ink::download,
                                        "arrow.triangle.2.circlepath"}
                            : Highlight{"Pico de abertas", Fmt::integer(run.peakActive), "conexões", Ink::download,
                                        "point.3.connected.trianglepath.dotted"};
    // No load connection opened: nothing reached, as the report prints it.
    if (rupture.kind == LoadRupture::Kind::notMeasured) {
        third.value = std::string(Fmt::missing);
        third.ink = Ink::neutral;
    }
    std::array<Highlight, 3> out{first, second, third};
    // A missing value has no unit to read beside it ("— conexões" says nothing).
    for (auto& h : out)
        if (h.value == Fmt::missing) h.unit.reset();
    return out;
}

std::optional<std::string> LoadSummaryTexts::breakingNote(const LoadAnalysis& analysis) {
    if (!analysis.breakingPoint) return std::nullopt;
    return "Em " + LoadTime::clock(analysis.breakingPoint->t) + ": " + analysis.breakingPoint->cause + ".";
}

std::optional<std::string> LoadSummaryTexts::peakText(const LoadRunSummary& run) {
    if (!run.peakDownloadMbps || !run.peakUploadMbps) return std::nullopt;
    return "↓ " + Fmt::speed(run.peakDownloadMbps) + dot + "↑ " + Fmt::speed(run.peakUploadMbps) +
           " (pico, antes das conexões)";
}

std::optional<std::string> LoadSummaryTexts::backgroundText(const LoadRunSummary& run) {
    // Without a target the network was never filled (a run stopped before it
    // got there): the setting alone says nothing of the run.
    if (!run.backgroundPercent || (!run.backgroundTargetRxMbps && !run.backgroundTargetTxMbps)) return std::nullopt;
    std::string text = std::to_string(*run.backgroundPercent) + "% do pico";
    std::vector<std::string> targets;
    if (run.backgroundTargetRxMbps) targets.push_back("↓ " + Fmt::speed(run.backgroundTargetRxMbps));
    if (run.backgroundTargetTxMbps) targets.push_back("↑ " + Fmt::speed(run.backgroundTargetTxMbps));
    if (auto parts = joined(targets)) text += " (" + *parts + ")";
    if (run.meanRxMbpsUnderLoad && run.meanTxMbpsUnderLoad)
        text += " · média durante as conexões ↓ " + Fmt::speed(run.meanRxMbpsUnderLoad) + dot + "↑ " +
                Fmt::speed(run.meanTxMbpsUnderLoad);
    return text;
}

std::optional<std::string> LoadSummaryTexts::peakThroughputText(const LoadRunSummary& run) {
    if (!(run.peakRxMbps + run.peakTxMbps > 0.01)) return std::nullopt;
    if (!LoadAnalysis::stoppedInCalibration(run))
        return "↓ " + Fmt::speed(run.peakRxMbps) + dot + "↑ " + Fmt::speed(run.peakTxMbps);
    // Stopped while it measured: a direction it never got to reads as nothing,
    // not as a peak of zero.
    std::vector<std::string> parts;
    if (Fmt::speedParts(run.peakRxMbps).first != "0") parts.push_back("↓ " + Fmt::speed(run.peakRxMbps));
    if (Fmt::speedParts(run.peakTxMbps).first != "0") parts.push_back("↑ " + Fmt::speed(run.peakTxMbps));
    return joined(parts);
}

std::optional<std::string> LoadSummaryTexts::latencyText(const LoadRunSummary& run, const LoadAnalysis& analysis) {
    std::vector<std::string> parts;
    if (run.idleEchoMs) parts.push_back("sem carga " + Fmt::ms(run.idleEchoMs));
    if (run.referenceLatencyMs && run.backgroundPercent)
        parts.push_back("com a rede cheia " + Fmt::ms(run.referenceLatencyMs));
    if (run.typicalEchoP95Ms) parts.push_back("p95 típico sob carga " + Fmt::ms(run.typicalEchoP95Ms));
    if (run.worstEchoP95Ms) parts.push_back("pior " + Fmt::ms(run.worstEchoP95Ms));
    // The loss under load; a run stopped before it has only its whole echo loss.
    if (const auto loss = analysis.loadLossPercent ? analysis.loadLossPercent : run.echoLossPercent)
        parts.push_back("perda " + Fmt::percent(loss, *loss < 1 ? 2 : 1));
    return joined(parts);
}

std::optional<std::string> LoadSummaryTexts::responseText(const LoadRunSummary& run) {
    if (!run.typicalResponseP50Ms) return std::nullopt;
    std::string text = "p50 " + Fmt::ms(run.typicalResponseP50Ms);
    if (run.typicalResponseP95Ms) text += " · p95 " + Fmt::ms(run.typicalResponseP95Ms);
    if (run.worstResponseP99Ms) text += " · pior p99 " + Fmt::ms(run.worstResponseP99Ms);
    return text;
}

std::optional<std::string> LoadSummaryTexts::cpuText(const LoadRunSummary& run) {
    std::vector<std::string> parts;
    if (run.probeCPUAverage) parts.push_back("média " + Fmt::percent(run.probeCPUAverage, 0));
    if (run.probeCPUPeak) parts.push_back("pico " + Fmt::percent(run.probeCPUPeak, 0));
    if (run.probeMemoryPeakMB) parts.push_back("memória até " + Fmt::number(*run.probeMemoryPeakMB, 0) + " MB");
    return joined(parts);
}

std::vector<LoadSummaryTexts::Row> LoadSummaryTexts::rows(const LoadRunSummary& run, const LoadAnalysis& analysis) {
    std::vector<Row> rows;
    const auto add = [&rows](std::string label, const std::optional<std::string>& value) {
        if (value) rows.push_back({std::move(label), *value});
    };
    std::string probe = run.probe.nameAndAddress();
    if (run.probe.os) probe += dot + *run.probe.os;
    add("Probe", probe);
    add("Por", run.interface);
    add("Teste", run.settings.summary());
    add("Duração", Fmt::duration(run.duration) + " · fim: " + std::string(label(run.endReason)));
    std::string connections = Fmt::integer(static_cast<std::int64_t>(run.attempts)) + " tentativas · " +
                              Fmt::integer(static_cast<std::int64_t>(run.accepted)) + " aceitas · " +
                              Fmt::integer(static_cast<std::int64_t>(run.failures.total())) + " falhas";
    if (const auto rate = run.failureRatePercent())
        connections += " (" + Fmt::percent(std::min(*rate, 100.0), 2) + " ao abrir)";
    // Stopped during the fill, the counters are its control group's, not a load's.
    const bool control = LoadAnalysis::countsControlGroup(run);
    add(control ? "Grupo de controle" : "Conexões", connections);
    add("Velocidade medida", peakText(run));
    add("Rede no limite", backgroundText(run));
    add("Latência da rede", latencyText(run, analysis));
    add("Tempo de resposta", responseText(run));
    if (run.typicalConnectP95Ms) add("Tempo para conectar", "p95 típico " + Fmt::ms(run.typicalConnectP95Ms));
    add("Vazão de pico", peakThroughputText(run));
    // Only the load connections count their bytes: none of them, nothing counted.
    if (run.bytesReceived + run.bytesSent > 0)
        add(control ? "Dados do grupo de controle" : "Dados",
            Fmt::bytes(run.bytesReceived) + " recebidos · " + Fmt::bytes(run.bytesSent) + " enviados");
    add("CPU do Probe", cpuText(run));
    if (run.macCPUPeak) add("CPU deste computador", "pico " + Fmt::percent(run.macCPUPeak, 0));
    if (run.localLimit)
        add("Limite deste computador",
            *run.localLimit == load::LoadLocalLimit::ports ? "acabaram as portas locais" : "acabaram os descritores");
    add("Erro", run.errorMessage);
    return rows;
}

}  // namespace kestrava
