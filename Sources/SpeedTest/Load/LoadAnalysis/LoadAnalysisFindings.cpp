#include <algorithm>
#include <cmath>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysisRules.hpp"
#include "SpeedTest/Load/LoadFormat/LoadFormat.hpp"
#include "SpeedTest/Load/LoadFormat/LoadTime.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava::loadrules {
namespace {

using K = Finding::Kind;
using FK = LoadFailureKind;

std::string num(std::int64_t n) { return Fmt::integer(n); }
std::string num(std::uint64_t n) { return Fmt::integer(static_cast<std::int64_t>(n)); }

std::string lower(std::string_view s) {
    std::string out(s);
    // Titles begin with an ASCII capital.
    if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

// None when this side counted no drop at all: no kind to name then.
std::optional<FK> mainDropKind(const load::LoadFailureCounts& f) {
    auto peer = count(f, FK::closedByPeer), reset = count(f, FK::reset), stalled = count(f, FK::stalled);
    if (peer + reset + stalled == 0) return std::nullopt;
    if (peer > reset && peer > stalled) return FK::closedByPeer;
    if (reset > stalled) return FK::reset;
    return FK::stalled;
}

std::vector<Finding> reachFindings(const LoadMetrics& m, const LoadRunSummary& run, const LoadPath* path) {
    if (m.isChurn) {
        if (m.reach >= 0.9) {
            // What was sustained is the figure the ramp or the path held, not
            // the busiest second: without one, the rate was only reached.
            const auto held = path ? path->clearUpTo : run.maxStableLevel;
            return {{K::positive,
                     held ? "Sustentou " + num(*held) + " conexões novas por segundo"
                          : "Chegou a " + num(m.peakRate) + " conexões novas por segundo",
                     "Alvo de " + num(m.target) + "/s; " + num(run.accepted) + " conexões abertas e fechadas no teste.",
                     std::nullopt}};
        }
        return {{K::negative, "Não chegou ao ritmo pedido: " + num(m.peakRate) + " de " + num(m.target) + " conexões/s",
                 std::nullopt,
                 "Veja as falhas por tipo: a rede ou o PC do Probe não deram conta de abrir conexões nesse ritmo."}};
    }
    if (m.reach >= 0.98) {
        std::string detail = num(m.peakActive) + " abertas ao mesmo tempo";
        if (run.probeResult && run.probeResult->accepted)
            detail += "; o Probe aceitou " + num(*run.probeResult->accepted);
        // Within 2 % of the target counts as reached; the title says how many opened.
        const std::string opened =
            m.peakActive < m.target ? num(m.peakActive) + " das " + num(m.target) + " conexões foram abertas e mantidas"
                                    : "As " + num(m.target) + " conexões foram abertas e mantidas";
        return {{K::positive, opened, detail + ".", std::nullopt}};
    }
    Finding f{K::negative, "Não chegou ao alvo: " + num(m.peakActive) + " de " + num(m.target) + " conexões",
              std::nullopt, "Veja as falhas por tipo para saber onde as conexões pararam."};
    if (run.localLimit == load::LoadLocalLimit::ports)
        f.detail = "Este computador ficou sem portas locais para o mesmo Probe.";
    if (run.localLimit) f.recommendation = "Para ir além, use mais de um computador.";
    return {f};
}

std::vector<Finding> dropFindings(const LoadMetrics& m, const LoadRunSummary& run) {
    if (m.drops == 0) {
        // Under a second of load proves nothing about connections staying up.
        if (m.loadSeconds < 1) return {};
        return {{K::positive, "Nenhuma conexão caiu durante o teste",
                 "Durante " + Fmt::duration(m.loadSeconds) + " de carga.", std::nullopt}};
    }
    if (m.dropPercent <= 0.1) {
        // A few drops in under a second of load say nothing good either.
        if (m.loadSeconds < 1) return {};
        return {{K::positive,
                 "Só " + num(m.drops) + " " + (m.drops == 1 ? "conexão caiu" : "conexões caíram") + " em " +
                     Fmt::duration(m.loadSeconds),
                 percent(m.dropPercent) + " das conexões aceitas.", std::nullopt}};
    }
    Finding f{K::negative, num(m.drops) + " conexões caíram durante o teste (" + percent2(m.dropPercent) + ")",
              std::nullopt, std::nullopt};
    if (auto kind = mainDropKind(run.failures)) {
        f.detail = "Maioria: " + lower(title(*kind)) + ".";
        f.recommendation = std::string(meaning(*kind));
    }
    return {f};
}

bool floorApplies(const LoadPath* path) {
    if (!path || !path->failureFloorText()) return false;
    for (const auto& l : path->levels) {
        if (l.status != LoadPath::Level::Status::worse) continue;
        const auto* c = l.item(LoadPath::Metric::connections);
        if (c && c->status == LoadPath::Item::Status::worse) return false;
    }
    return true;
}

std::vector<Finding> openingFindings(const LoadMetrics& m, const LoadRunSummary& run, const LoadPath* path) {
    if (m.openingFailures == 0) return {{K::positive, "Nenhuma falha ao abrir conexões", std::nullopt, std::nullopt}};
    std::optional<std::pair<FK, std::uint64_t>> main;
    for (auto [kind, n] : breakdown(run.failures)) {
        if (kind == FK::connectTimeout || kind == FK::refused || kind == FK::unreachable || kind == FK::acceptTimeout ||
            kind == FK::probeLimit || kind == FK::probeRefused || kind == FK::other) {
            main = std::pair{kind, n};
            break;
        }
    }
    if (!main) main = std::pair{FK::other, std::uint64_t{0}};
    bool floor = floorApplies(path);
    std::string titleText = std::string(floor ? "No limite, " : "") + num(m.openingFailures) + " " +
                            (m.openingFailures == 1 ? "falha" : "falhas") + " ao abrir conexões (" +
                            percent(m.openingFailurePercent) + ")";
    std::string detail = std::string(title(main->first)) + ": " + num(main->second) + ".";
    if (floor)
        detail += " Pelo caminho da carga, ficam dentro do que a rede cheia explica: não cresceram com as conexões.";
    auto kind = floor || m.openingFailurePercent <= 0.5 ? K::attention : K::negative;
    return {{kind, titleText, detail, std::string(meaning(main->first))}};
}

std::vector<Finding> breakingFindings(const LoadMetrics& m, const LoadRunSummary& run) {
    const auto unit = m.unit();
    if (!run.breakingPoint) {
        if (run.maxStableLevel && *run.maxStableLevel >= m.target)
            return {{K::positive, "Sem ponto de ruptura até " + num(*run.maxStableLevel) + " " + unit, std::nullopt,
                     std::nullopt}};
        return {};
    }
    const auto& bp = *run.breakingPoint;
    if (m.filledReferenceMs && bp.cause.find("eco UDP") != std::string::npos) {
        std::string detail = "Vinha da rede cheia pelas transferências de fundo";
        if (m.filledLossPercent) detail += " (antes das conexões já era " + percent(*m.filledLossPercent) + ")";
        detail += ", não das conexões; por isso não conta como ponto de ruptura.";
        return {{K::attention, "Perda do eco já no primeiro degrau (" + num(bp.level) + " " + unit + ")", detail,
                 std::nullopt}};
    }
    return {{K::negative, "Ponto de ruptura em " + num(bp.level) + " " + unit,
             "Em " + LoadTime::clock(bp.t) + ": " + bp.cause + ".", std::nullopt}};
}

// How the rupture was confirmed: by a later step, or by the ramp acting on it.
std::string ruptureNote(const LoadPath& path, const LoadPath::Level& rupture) {
    bool laterAsHigh = false, wentBack = false;
    for (const auto& l : path.levels) {
        if (l.index <= rupture.index) continue;
        if (l.health && l.stats.level >= rupture.stats.level) laterAsHigh = true;
        if (l.stats.level < rupture.stats.level) wentBack = true;
    }
    if (path.actedOn && rupture.stats.level >= *path.actedOn && !laterAsHigh)
        return wentBack ? "Confirmado pela própria rampa, que voltou a um nível menor nesse ponto."
                        : "Confirmado pela própria rampa, que parou o Bombardeio nesse ponto.";
    return "Confirmado no degrau seguinte, sem voltar ao normal com mais conexões.";
}

std::string effectSuffix(const std::optional<std::string>& effect) { return effect ? ": " + *effect + "." : "."; }

std::vector<std::string> levelTexts(const std::vector<LoadPath::Level>& levels) {
    std::vector<std::string> out;
    out.reserve(levels.size());
    for (const auto& l : levels) out.push_back(num(l.stats.level));
    return out;
}

std::string statsText(const LoadRateStats& r) {
    return "mínimo " + Fmt::speed(r.minMbps) + ", máximo " + Fmt::speed(r.maxMbps) + ", média " +
           Fmt::speed(r.meanMbps);
}

std::string fallDetail(const LoadRateStats& r, long pct, const std::string& dirLower) {
    std::string d = "Sustentado em " + std::to_string(pct) + "% do pedido de " + Fmt::speed(*r.requestedMbps) +
                    " (antes das conexões a rede entregava " + Fmt::speed(r.peakBeforeMbps.value_or(*r.requestedMbps)) +
                    "); " + statsText(r) + ".";
    if (r.secondsBelowHalf > 0) {
        d += " Ficou abaixo da metade do pedido por " + Fmt::duration(r.secondsBelowHalf);
        if (r.drops.empty()) {
            d += ".";
        } else if (r.drops.size() == 1) {
            const auto& x = r.drops.front();
            d += " (de " + LoadTime::clock(x.start) + " a " + LoadTime::clock(x.end) + ", chegando a " +
                 Fmt::speed(x.minMbps) + ").";
        } else {
            const auto* big = &r.drops.front();
            for (const auto& x : r.drops)
                if (x.end - x.start > big->end - big->start) big = &x;
            d += " (" + std::to_string(r.drops.size()) + " quedas; a maior, de " + LoadTime::clock(big->start) + " a " +
                 LoadTime::clock(big->end) + ", chegou a " + Fmt::speed(big->minMbps) + ").";
        }
    }
    if (r.peakBeforeMbps)
        d += " No uso normal, sozinho, o " + dirLower + " chegou a " + Fmt::speed(*r.peakBeforeMbps) + ".";
    return d;
}

}  // namespace

std::string percent(double v) { return LoadPath::adaptivePercent(v); }
std::string percent2(double v) { return Fmt::percent(v, v < 1 ? 2 : 1); }

std::string upperFirst(std::string text) { return LoadFormat::upperFirst(std::move(text)); }

std::string endText(LoadEndReason reason) {
    switch (reason) {
    case LoadEndReason::user: return "parado por você";
    case LoadEndReason::condition: return "condição de parada atingida";
    case LoadEndReason::time: return "limite de tempo";
    case LoadEndReason::lost: return "o Probe deixou de receber o sinal de vida do computador";
    case LoadEndReason::probe: return "parado no próprio Probe";
    case LoadEndReason::controlClosed: return "a conexão com o Probe caiu";
    case LoadEndReason::error: return "erro";
    }
    return "erro";
}

std::vector<Finding> connectionFindings(const LoadMetrics& m, const LoadRunSummary& run, const LoadPath* path) {
    std::vector<Finding> out;
    for (auto&& part : {reachFindings(m, run, path), dropFindings(m, run), openingFindings(m, run, path),
                        path ? pathFindings(*path) : breakingFindings(m, run)})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<Finding> pathFindings(const LoadPath& path) {
    std::vector<Finding> out;
    const auto& unit = path.unit;
    if (!path.clearUpTo) {
        auto it = std::find_if(path.levels.begin(), path.levels.end(), [](const auto& l) { return l.health; });
        if (it != path.levels.end())
            out.push_back({K::negative, path.headline(),
                           "Saúde " + std::to_string(*it->health) + "%" + effectSuffix(it->mainEffect()),
                           std::nullopt});
    } else {
        out.push_back({K::positive, path.headline(),
                       path.reference().source == LoadPathReference::Source::firstLevel
                           ? "Comparado com o primeiro degrau: até aí, nenhuma piora confirmada."
                           : "Comparado com a rede já cheia antes das conexões: até aí, nenhuma piora confirmada "
                             "causada por elas.",
                       std::nullopt});
    }
    if (path.rupture) {
        const auto& r = *path.rupture;
        auto h = r.health.value_or(0);
        out.push_back({K::negative, "Ponto de ruptura em " + num(r.stats.level) + " " + unit,
                       "Saúde " + std::to_string(h) + "% (" + LoadPath::band(h) + ")" + effectSuffix(r.mainEffect()),
                       ruptureNote(path, r)});
    }
    if (auto w = path.firstWorse(); w && path.clearUpTo && (!path.rupture || path.rupture->index != w->index)) {
        auto h = w->health.value_or(0);
        std::optional<std::string> detail;
        if (auto e = w->mainEffect()) detail = upperFirst(*e) + ".";
        out.push_back(
            {K::attention,
             "A partir de " + num(w->stats.level) + " " + unit + ", " + std::to_string(h) + "%: " + LoadPath::band(h),
             detail, std::nullopt});
    }
    if (path.limited) {
        const auto& l = *path.limited;
        out.push_back({K::attention,
                       "A partir de " + num(l.stats.level) + " " + unit + ", o limite foi do equipamento do teste",
                       (l.limitReason ? upperFirst(*l.limitReason) : std::string("Equipamento no limite")) +
                           ": dali em diante, o teste mede o equipamento, não a rede.",
                       std::nullopt});
    }
    if (auto o = path.oscillations(); !o.empty())
        out.push_back({K::info, "Oscilação em " + LoadFormat::list(levelTexts(o)) + " " + unit,
                       "Piora que não se repetiu com mais conexões: variação da rede naquele momento, não efeito da "
                       "quantidade de conexões.",
                       std::nullopt});
    if (auto u = path.unconfirmed(); !u.empty()) {
        // A ramp that went back to a lower level did not stop: say what it did.
        const bool wentBack = std::any_of(path.levels.begin(), path.levels.end(), [&](const auto& l) {
            return l.index > u.back().index && l.stats.level < u.back().stats.level;
        });
        out.push_back({K::attention, "Piora não confirmada em " + LoadFormat::list(levelTexts(u)) + " " + unit,
                       wentBack ? "A rampa voltou a um nível menor antes do degrau seguinte, que confirmaria. Para "
                                  "confirmar, sustente esse nível por mais tempo."
                                : "O teste parou antes do degrau seguinte, que confirmaria. Para confirmar, sustente "
                                  "esse nível por mais tempo.",
                       std::nullopt});
    }
    return out;
}

std::vector<Finding> throughputFindings(const LoadMetrics& m) {
    std::vector<Finding> out;
    std::size_t requested = 0;
    for (const auto& r : m.rates)
        if (r.requestedMbps) ++requested;
    bool bothRequested = requested >= 2;
    std::vector<std::string> fallen;
    for (const auto& r : m.rates) {
        const auto dir = r.name();
        const auto dirLower = lower(dir);
        if (!r.requestedMbps) {
            if (r.meanMbps >= 1)
                out.push_back({K::info, dir + " durante as conexões: sustentado " + Fmt::speed(r.sustainedMbps),
                               upperFirst(statsText(r)) + ".", std::nullopt});
            continue;
        }
        double ratio = *r.requestedMbps <= 0 ? 1.0 : r.sustainedMbps / *r.requestedMbps;
        long pct = std::lround(ratio * 100);
        if (ratio >= 0.95) {
            out.push_back({K::positive, dir + " sustentou " + Fmt::speed(r.sustainedMbps) + " durante as conexões",
                           std::to_string(std::min(pct, 100L)) + "% do pedido (" + Fmt::speed(*r.requestedMbps) +
                               "); " + statsText(r) + ".",
                           std::nullopt});
        } else if (ratio >= 0.8) {
            out.push_back({K::attention,
                           dir + " oscilou: sustentado " + Fmt::speed(r.sustainedMbps) + " (" + std::to_string(pct) +
                               "% do pedido)",
                           upperFirst(statsText(r)) + ".", std::nullopt});
        } else {
            fallen.push_back(dirLower);
            auto kind = m.filledReferenceMs && m.isWiFi && bothRequested ? K::attention : K::negative;
            out.push_back({kind, "No limite, o " + dirLower + " caiu: sustentado " + Fmt::speed(r.sustainedMbps),
                           fallDetail(r, pct, dirLower), std::nullopt});
        }
    }
    if (!fallen.empty() && m.isWiFi && bothRequested) {
        std::string joined;
        for (const auto& d : fallen) joined += (joined.empty() ? "" : " e do ") + d;
        out.push_back({K::info, "Pelo Wi-Fi, download e upload dividem o mesmo canal",
                       "Com os dois sentidos cheios, um toma o tempo de ar do outro: a queda do " + joined +
                           " é do rádio, não necessariamente do resto da rede.",
                       "Repita com o computador no cabo para separar o Wi-Fi do resto da rede."});
    }
    return out;
}

std::vector<Finding> latencyFindings(const LoadMetrics& m) {
    std::vector<Finding> out;
    if (m.idleMs && m.filledReferenceMs) {
        double q = *m.filledReferenceMs - *m.idleMs;
        if (q <= 15)
            out.push_back({K::positive, "Pouca fila com a rede cheia",
                           "Latência de " + Fmt::ms(m.idleMs) + " sem carga para " + Fmt::ms(m.filledReferenceMs) +
                               " com a rede no limite.",
                           std::nullopt});
        else
            out.push_back(
                {q > 200 ? K::negative : K::attention,
                 "No limite (rede cheia), a latência foi de " + Fmt::ms(m.idleMs) + " para " +
                     Fmt::ms(m.filledReferenceMs),
                 "Fila (bufferbloat) no caminho: aparece quando alguém usa a banda toda; aí chamadas, jogos "
                 "e acesso remoto sofrem. No uso normal a latência fica em " +
                     Fmt::ms(m.idleMs) + ".",
                 "Ative o controle de fila (AQM, como fq_codel ou CAKE) no equipamento onde fica o gargalo."});
    }
    auto base = m.filledReferenceMs ? m.filledReferenceMs : m.idleMs;
    std::string baseText = m.filledReferenceMs ? "com a rede cheia, antes delas" : "sem carga";
    if (m.typicalP95Ms && base) {
        double rise = std::max(0.0, *m.typicalP95Ms - *base);
        if (rise <= 10)
            out.push_back({K::positive, "A latência não piorou com as conexões",
                           "p95 " + Fmt::ms(m.typicalP95Ms) + " contra " + Fmt::ms(base) + " " + baseText + ".",
                           std::nullopt});
        else if (rise > 25)
            out.push_back({K::negative, "A latência subiu com as conexões: p95 " + Fmt::ms(m.typicalP95Ms),
                           "Contra " + Fmt::ms(base) + " " + baseText + ".",
                           "Muitas conexões ao mesmo tempo estão enchendo uma fila ou a CPU de algum equipamento no "
                           "caminho."});
    }
    if (m.loadLossPercent) {
        double loss = *m.loadLossPercent;
        const double idle = m.idleLossPercent.value_or(0);
        // Loss the network already had at idle is no effect of the load.
        const bool fromIdle = m.lossFromIdle();
        // Where the fill's echoes carried the rule, the sentence names the
        // loss they saw before the connections, not the lower idle share.
        const std::string idleText =
            m.fillShowsIdleLoss() ? "Com a rede cheia, antes das conexões, já era " + percent(*m.filledLossPercent) +
                                        ", sem diferença significativa dos poucos ecos sem carga (" + percent(idle) +
                                        "): vem do caminho, não da saturação nem das conexões."
                                  : "Sem carga, com a rede livre, já era " + percent(idle) +
                                        ": vem do caminho, não da saturação nem das conexões.";
        if (loss <= 0.5) {
            out.push_back({K::positive, "Sem perda relevante de pacotes",
                           "Eco UDP durante a carga: " + percent(loss) + ".", std::nullopt});
        } else if (loss <= 2) {
            out.push_back({K::attention, "Perda de " + percent2(loss) + " nos pacotes de teste durante a carga",
                           fromIdle ? std::optional(idleText) : std::nullopt, std::nullopt});
        } else if (fromIdle) {
            out.push_back({K::negative, "Perda de " + percent2(loss) + " nos pacotes de teste, já sem carga",
                           "Eco UDP do Probe. " + idleText,
                           "Chamadas de voz e vídeo costumam falhar com perdas assim. Como a perda já aparece com a "
                           "rede livre, procure a causa no caminho: cabo, porta do switch, Wi-Fi ou equipamento."});
        } else {
            std::string detail = "Eco UDP do Probe.";
            // Blame the saturation only for loss the fill added over the idle network.
            if (m.filledLossPercent && m.fillAddedLoss())
                detail += " Com a rede cheia, antes das conexões, já era " + percent(*m.filledLossPercent) +
                          ": vem da saturação, não das conexões.";
            else if (m.filledLossPercent)
                detail += " Com a rede cheia, antes das conexões, era " + percent(*m.filledLossPercent) + ".";
            auto kind = !m.filledReferenceMs || loss > 5 + m.filledLossPercent.value_or(0) ? K::negative : K::attention;
            out.push_back(
                {kind,
                 m.filledReferenceMs ? "No limite, perda de " + percent2(loss) + " nos pacotes de teste"
                                     : "Perda de " + percent2(loss) + " nos pacotes de teste durante a carga",
                 detail,
                 "Chamadas de voz e vídeo costumam falhar com perdas assim quando a rede enche; veja a fila e "
                 "o rádio no caminho."});
        }
    }
    if (m.responseP95Ms && *m.responseP95Ms > 300) {
        std::string t = std::string(m.filledReferenceMs ? "No limite, tempo de resposta alto: p95 "
                                                        : "Tempo de resposta alto: p95 ") +
                        Fmt::ms(m.responseP95Ms);
        if (m.responseP99Ms) t += " (pior p99: " + Fmt::ms(m.responseP99Ms) + ")";
        out.push_back({m.filledReferenceMs ? K::attention : K::negative, t,
                       m.filledReferenceMs
                           ? "Pedidos pequenos demoraram para voltar enquanto a rede estava cheia; a fila explica a "
                             "maior parte."
                           : "Pedidos pequenos demoraram para voltar com a rede carregada.",
                       std::nullopt});
    } else if (m.responseP95Ms && *m.responseP95Ms <= 30) {
        out.push_back({K::positive, "Respostas rápidas: p95 " + Fmt::ms(m.responseP95Ms), std::nullopt, std::nullopt});
    }
    if (m.connectP95Ms && *m.connectP95Ms > 1000)
        out.push_back({K::attention,
                       "Abrir conexão passou de 1 s em parte dos casos (p95 " + Fmt::ms(m.connectP95Ms) + ")",
                       "Pedidos de conexão (SYN) precisaram ser repetidos: sinal de perda de pacotes ou fila cheia.",
                       std::nullopt});
    return out;
}

std::vector<Finding> otherFindings(const LoadMetrics& m, const LoadRunSummary& run) {
    std::vector<Finding> out;
    auto whole = [](double v) { return Fmt::percent(v, 0); };
    if (run.probeCPUPeak && *run.probeCPUPeak >= 90)
        out.push_back({K::attention, "A CPU do PC do Probe chegou a " + whole(*run.probeCPUPeak),
                       "Parte do limite pode ser o PC do outro lado, não a rede.", std::nullopt});
    if (run.macCPUPeak && *run.macCPUPeak >= 90)
        out.push_back({K::attention, "A CPU deste computador chegou a " + whole(*run.macCPUPeak),
                       "O gerador de carga também ficou no limite.", std::nullopt});
    if (run.probeCPUPeak && run.macCPUPeak && *run.probeCPUPeak < 70 && *run.macCPUPeak < 70)
        out.push_back({K::positive, "Os dois computadores sobraram",
                       "CPU até " + whole(*run.probeCPUPeak) + " no PC do Probe e " + whole(*run.macCPUPeak) +
                           " neste computador: o limite medido é o da rede.",
                       std::nullopt});
    if (m.isWiFi)
        out.push_back({K::info, "Teste feito pelo Wi-Fi",
                       "O resultado inclui o rádio. Para avaliar só a rede cabeada, repita com o computador no cabo.",
                       std::nullopt});
    if (run.backgroundPercent && m.filled && run.peakDownloadMbps && run.peakUploadMbps)
        out.push_back({K::info, "Rede no limite: " + std::to_string(*run.backgroundPercent) + "% do pico medido",
                       "Pico antes das conexões: ↓ " + Fmt::speed(run.peakDownloadMbps) + " · ↑ " +
                           Fmt::speed(run.peakUploadMbps) + ".",
                       std::nullopt});
    return out;
}

std::string verdict(const LoadMetrics& m, const std::vector<Finding>& findings) {
    if (m.reach < 0.98 || m.dropPercent > 0.1 || m.openingFailurePercent > 0.5)
        return "Houve falhas nas próprias conexões (veja os pontos de atenção).";
    auto has = [&](K k) {
        return std::any_of(findings.begin(), findings.end(), [&](const auto& f) { return f.kind == k; });
    };
    if (has(K::negative)) return "As conexões aguentaram bem, mas há pontos que merecem correção (veja a análise).";
    // Loss the idle network already had is neither an effect of the limit
    // nor no problem at all.
    if (m.lossFromIdle() && *m.loadLossPercent > 0.5)
        return "As conexões aguentaram bem, mas a rede já perde pacotes sem carga: isso aparece também no uso do dia "
               "a dia (veja a análise).";
    if (has(K::attention) && m.filledReferenceMs)
        return "As conexões aguentaram bem. Os pontos de atenção são efeitos da rede levada ao limite de propósito e "
               "podem não aparecer no uso do dia a dia.";
    return "A rede aguentou as conexões e a carga sem problemas relevantes.";
}

}  // namespace kestrava::loadrules
