#include <algorithm>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysisRules.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava::loadrules {

std::set<LoadTipTrigger> triggers(const LoadMetrics& m, const LoadRunSummary& run,
                                  const std::vector<Finding>& findings) {
    using T = LoadTipTrigger;
    using FK = LoadFailureKind;
    bool fall = std::any_of(m.rates.begin(), m.rates.end(), [](const auto& r) {
        return r.requestedMbps && *r.requestedMbps > 0 && r.sustainedMbps / *r.requestedMbps < 0.8;
    });
    auto requested =
        std::count_if(m.rates.begin(), m.rates.end(), [](const auto& r) { return r.requestedMbps.has_value(); });
    const auto& f = run.failures;
    std::set<T> out;
    if (m.isWiFi) out.insert(T::wifiTest);
    if (m.isWiFi && fall && requested >= 2) out.insert(T::wifiShared);
    if (m.idleMs && m.filledReferenceMs && *m.filledReferenceMs - *m.idleMs > 30) out.insert(T::bufferbloat);
    if (m.loadLossPercent && *m.loadLossPercent > 2) out.insert(T::packetLoss);
    if (fall) out.insert(T::throughputDrop);
    // Openings refused (by a rule, a full table or the probe) point to the same
    // tips as openings that time out.
    const auto notOpened = count(f, FK::connectTimeout) + count(f, FK::refused) + count(f, FK::probeRefused) +
                           count(f, FK::probeLimit) + count(f, FK::acceptTimeout);
    if ((notOpened > 0 && m.openingFailurePercent > 0.1) || (m.connectP95Ms && *m.connectP95Ms > 1000))
        out.insert(T::connectTimeouts);
    if (count(f, FK::reset) + count(f, FK::closedByPeer) > 0 && m.dropPercent > 0.1) out.insert(T::connectionDrops);
    if (count(f, FK::stalled) > 0) out.insert(T::stalledConnections);
    if (m.responseP95Ms && *m.responseP95Ms > 300) out.insert(T::slowResponses);
    if (run.probeCPUPeak && *run.probeCPUPeak >= 90) out.insert(T::probeCPU);
    if (run.macCPUPeak && *run.macCPUPeak >= 90) out.insert(T::macCPU);
    if (run.localLimit == load::LoadLocalLimit::ports) out.insert(T::localPorts);
    if (std::none_of(findings.begin(), findings.end(), [](const auto& x) {
            return x.kind == Finding::Kind::negative || x.kind == Finding::Kind::attention;
        }))
        out.insert(T::allGood);
    return out;
}

std::optional<std::string> stressContext(const LoadMetrics& m, const LoadRunSummary& run) {
    if (!m.filledReferenceMs && m.target < 1000) return std::nullopt;
    std::string parts;
    if (run.backgroundPercent && m.filled)
        parts = std::to_string(*run.backgroundPercent) + "% da velocidade medida ocupada o tempo todo e ";
    // What the run reached, not what its ramp asked for.
    parts += m.isChurn ? Fmt::integer(m.peakRate) + " conexões novas por segundo"
                       : Fmt::integer(m.peakActive) + " conexões ao mesmo tempo";
    const bool idleLoss = m.lossFromIdle() && *m.loadLossPercent > 0.5;
    return "Este é um teste de estresse: a rede foi levada ao limite de propósito (" + parts +
           "). Os pontos de atenção mostram como ela se comporta no extremo e " +
           (idleLoss ? "podem não aparecer no uso do dia a dia, menos a perda de pacotes, que já aparecia sem carga; "
                     : "podem não aparecer no uso do dia a dia; ") +
           "as medidas de uso normal, feitas antes da carga, ficam no quadro \"No uso normal\".";
}

std::vector<LoadAnalysis::NormalUseItem> normalUse(const LoadMetrics& m, const LoadRunSummary& run) {
    std::vector<LoadAnalysis::NormalUseItem> out;
    if (m.idleMs) {
        double v = *m.idleMs;
        Quality q = v <= 10 ? Quality::excellent : v <= 30 ? Quality::good : v <= 60 ? Quality::fair : Quality::poor;
        out.push_back({"Latência sem carga", Fmt::ms(v), q, "ida e volta até o PC do Probe"});
    }
    if (run.idleEchoLossPercent) {
        double v = *run.idleEchoLossPercent;
        Quality q = v == 0 ? Quality::excellent : v <= 0.5 ? Quality::good : v <= 1 ? Quality::fair : Quality::poor;
        out.push_back({"Perda sem carga", percent(v), q, "pacotes perdidos com a rede livre"});
    }
    if (run.peakDownloadMbps && run.peakUploadMbps) {
        LoadAnalysis::NormalUseItem item{
            "Velocidade máxima", "↓ " + Fmt::speed(run.peakDownloadMbps) + " · ↑ " + Fmt::speed(run.peakUploadMbps),
            std::nullopt, "medida sozinha, antes das conexões"};
        auto facing = run.probe.facingInterface();
        if (facing && facing->linkMbps && *facing->linkMbps > 0) {
            double r = std::max(*run.peakDownloadMbps, *run.peakUploadMbps) / *facing->linkMbps;
            item.quality = r >= 0.85  ? Quality::excellent
                           : r >= 0.6 ? Quality::good
                           : r >= 0.4 ? Quality::fair
                                      : Quality::poor;
            item.note = "link do PC do Probe: " + Fmt::linkSpeed(facing->linkBitsPerSecond());
        }
        out.push_back(item);
    }
    return out;
}

}  // namespace kestrava::loadrules
