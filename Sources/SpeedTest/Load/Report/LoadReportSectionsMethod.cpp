#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/LoadReportSections.hpp"

#include <algorithm>
#include <cctype>

namespace kestrava {

namespace {

using Esc = LoadReportHTML;

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

std::string details(const std::vector<PathMap::Detail>& details) {
    std::vector<std::string> parts;
    parts.reserve(details.size());
    for (const PathMap::Detail& d : details) parts.push_back(d.label + ": " + d.value);
    return joined(parts, " · ");
}

std::string speedPair(double down, double up) { return "↓ " + Fmt::speed(down) + " · ↑ " + Fmt::speed(up); }

// The probe counts every connection of the run: stopped in calibration, those
// are the transfers that measured the peaks and filled the network, and the
// fill's control group when it opened, no load connection.
std::string probeRowKey(const LoadRunSummary& s) {
    if (!LoadAnalysis::stoppedInCalibration(s)) return "No Probe";
    return LoadAnalysis::countsControlGroup(s) ? "No Probe (grupo de controle e transferências)"
                                               : "No Probe (transferências)";
}

}  // namespace

std::optional<std::string> LoadReportSections::host(const std::string& address) {
    const size_t colon = address.find("://");
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        const bool schemeChar = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        if (!schemeChar) return std::nullopt;
    }
    const size_t start = colon + 3;
    std::string authority = address.substr(start, address.find_first_of("/?#", start) - start);
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string host;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    const bool printable = std::all_of(host.begin(), host.end(), [](char c) { return c > ' ' && c < 0x7f; });
    if (host.empty() || !printable) return std::nullopt;
    return host;
}

std::string LoadReportSections::tipsSection(const std::vector<LoadTip>& tips) {
    if (tips.empty()) return "";
    // The heading and its lead stay on the page of the first tip.
    std::string out =
        "<section class=\"keep\"><h2 class=\"num\"><span>3</span>Dicas de melhoria</h2><p class=\"lead\">O que "
        "pode ser feito a partir do que o teste encontrou, da medida mais eficaz para a menos. Cada dica traz, em "
        "letra menor, o ponto exato para o técnico conferir.</p>";
    bool first = true;
    for (const LoadTip& tip : tips) {
        std::vector<std::string> hosts;
        for (const std::string& source : tip.sources) {
            if (auto h = host(source)) hosts.push_back(Esc::escape(*h));
        }
        hosts = LoadReportHTML::uniqued(hosts);
        const std::string sources =
            hosts.empty() ? "" : " <span class=\"src\">Fonte: " + joined(hosts, ", ") + "</span>";
        out += "<div class=\"tip\"><div class=\"tt\">" + Esc::escape(tip.title) + "</div><div>" +
               Esc::escape(tip.advice) + "</div><div class=\"tech\"><b>Para o técnico:</b> " +
               Esc::escape(tip.technical) + sources + "</div></div>";
        if (first) out += "</section>";
        first = false;
    }
    return out;
}

std::string LoadReportSections::method(const LoadRunSummary& summary) {
    std::vector<std::string> sentences{
        "O Kestrava, neste computador, conversou com o Kestrava Probe instalado em outro computador da rede."};
    // Only what ran: a run stopped in calibration measured part of it.
    const LoadAnalysis::Ran ran = LoadAnalysis::whatRan(summary);
    if (ran.downloadPeak && ran.uploadPeak) {
        sentences.emplace_back(
            "Primeiro mediu a latência sem carga e a velocidade máxima de download e de upload entre os dois.");
    } else if (ran.downloadPeak) {
        sentences.emplace_back("Primeiro mediu a latência sem carga e a velocidade máxima de download entre os dois.");
    }
    if (ran.fill && summary.backgroundPercent) {
        sentences.push_back("Depois manteve a rede a " + std::to_string(*summary.backgroundPercent) +
                            "% dessa velocidade com transferências contínuas, para ela trabalhar no limite.");
    }
    // What was reached, not what the ramp asked for.
    if (!ran.load) {
        sentences.emplace_back(
            "O teste foi interrompido durante a calibração, antes de abrir as conexões de carga: "
            "não há degraus nem nota.");
    } else if (summary.settings.mode == LoadModeChoice::churn) {
        sentences.push_back("Com isso, abriu e fechou conexões sem parar, chegando a " +
                            Fmt::integer(summary.peakRate()) + " por segundo.");
    } else {
        std::string s = "Com isso, abriu conexões em degraus (" + Fmt::integer(summary.settings.rampStep) + " a cada " +
                        std::to_string(summary.settings.rampEverySeconds) + " s) e chegou a " +
                        Fmt::integer(summary.peakActive) + " conexões abertas ao mesmo tempo";
        if (summary.peakActive < summary.peakLevel)
            s += " (o degrau mais alto pedia " + Fmt::integer(summary.peakLevel) + ")";
        sentences.push_back(s + ", conferindo cada uma o tempo todo.");
    }
    sentences.push_back("Durante todo o teste, um eco a cada " + std::to_string(echoIntervalMs(summary)) +
                        " ms mediu a latência e a perda de pacotes da rede.");
    if (const auto path = summary.loadPath();
        path && path->reference().source == LoadPathReference::Source::filledNetwork) {
        std::string s =
            "Antes das conexões, a rede cheia foi medida por " + std::to_string(path->reference().seconds) + " s";
        if (const auto control = path->reference().controlConnections) {
            s += ", com um grupo de controle de " + Fmt::integer(*control) + " conexões para o tempo de resposta";
        }
        sentences.push_back(s + ": é a base com que cada degrau foi comparado.");
    }
    return joined(sentences, " ");
}

LoadReportSections::Rows LoadReportSections::methodRows(const LoadRunSummary& summary) {
    std::string probe = summary.probe.nameAndAddress();
    if (summary.probe.os) probe += " · " + *summary.probe.os;
    return {{"Probe (o outro lado)", probe},
            {"Este computador usou", summary.interface.value_or(std::string(Fmt::missing))},
            {"Configuração", summary.settings.summary()},
            {"Duração", Fmt::duration(summary.duration) + " · fim: " + std::string(label(summary.endReason))}};
}

std::string LoadReportSections::table(const Rows& rows) {
    std::string out = "<table class=\"kv\"><tbody>";
    for (const auto& [key, value] : rows) {
        out += "<tr><th>" + Esc::escape(key) + "</th><td>" + Esc::escape(value) + "</td></tr>";
    }
    return out + "</tbody></table>";
}

std::string LoadReportSections::mapSection(const std::optional<PathMap>& map,
                                           const std::optional<LoadReportChart>& diagram) {
    if (!map) return "";
    std::string out =
        "<section class=\"keep\"><h2 class=\"num\"><span>5</span>Mapa da rede até o Probe</h2><p class=\"lead\">O "
        "caminho entre este computador e o Probe, medido antes das conexões e sem senhas: o que cada ponta enxerga "
        "(Wi-Fi, endereços, placas e links negociados) e o tempo de cada trecho. Contorno tracejado: deduzido, não "
        "visto diretamente.</p>";
    if (diagram) {
        out += "<figure class=\"map\"><img decoding=\"sync\" src=\"data:image/png;base64," + base64(diagram->png) +
               "\"></figure>";
    }
    if (!map->findings.empty()) {
        out += "<ul class=\"mapfind\">";
        for (size_t i = 0; i < map->findings.size(); ++i) {
            const std::string text = Esc::escape(map->findings[i]);
            out += i == 0 ? "<li><b>" + text + "</b></li>" : "<li>" + text + "</li>";
        }
        out += "</ul>";
    }
    out += "<table class=\"kv map\"><tbody>";
    for (size_t i = 0; i < map->nodes.size(); ++i) {
        const PathMap::Node& node = map->nodes[i];
        std::string title = node.title;
        if (node.name) title += " · " + *node.name;
        if (node.inferred) title += " (deduzido)";
        std::string value = details(node.details);
        if (value.empty()) value = node.address.value_or(std::string(Fmt::missing));
        out += "<tr class=\"node\"><th>" + Esc::escape(title) + "</th><td>" + Esc::escape(value) + "</td></tr>";
        if (i < map->segments.size()) {
            const PathMap::Segment& segment = map->segments[i];
            std::string text = details(segment.details);
            if (segment.note) text += (text.empty() ? "" : ". ") + *segment.note;
            if (text.empty()) text = Fmt::missing;
            out += "<tr class=\"seg\"><th>↳ " + Esc::escape(segment.title) + "</th><td>" + Esc::escape(text) +
                   "</td></tr>";
        }
    }
    return out + "</tbody></table><p class=\"small muted\">" +
           Esc::escape(
               "Sem senhas nem acesso aos equipamentos: o mapa mostra o que o computador e o Probe enxergam "
               "(Wi-Fi, endereços, placas, links e tempos). Switches sem gerenciamento não se identificam; com "
               "o computador no cabo e o Probe 1.2.0, o Kestrava estima quantos são pelo tempo de pacotes "
               "pequenos e grandes (experimental). Tracejado = deduzido.") +
           "</p></section>";
}

LoadReportSections::Rows LoadReportSections::numbers(const LoadRunSummary& s, std::optional<double> loadLossPercent) {
    Rows rows;
    // Stopped during the fill, the counters are its control group's, not a load's.
    const bool control = LoadAnalysis::countsControlGroup(s);
    rows.emplace_back(control ? "Grupo de controle" : "Conexões",
                      Fmt::integer(static_cast<std::int64_t>(s.attempts)) + " tentativas · " +
                          Fmt::integer(static_cast<std::int64_t>(s.accepted)) + " aceitas · " +
                          Fmt::integer(static_cast<std::int64_t>(s.failures.total())) + " falhas");
    if (s.probeResult) {
        auto count = [](std::optional<std::uint64_t> n) {
            return Fmt::integer(static_cast<std::int64_t>(n.value_or(0)));
        };
        // The probe also counts a planned close whose farewell was cut short:
        // beside fewer drops seen here, its figure is named as its own.
        const std::uint64_t seenHere = s.failures.reset + s.failures.closedByPeer + s.failures.stalled;
        const std::uint64_t dropped = s.probeResult->dropped.value_or(0);
        const std::string drops = dropped > seenHere ? count(dropped) + " contadas como quedas pelo Probe (" +
                                                           count(seenHere) + " vistas por este computador)"
                                                     : count(dropped) + " caíram";
        rows.emplace_back(probeRowKey(s), count(s.probeResult->accepted) + " aceitas · " +
                                              count(s.probeResult->closedByClient) + " fechadas pelo computador · " +
                                              drops);
    }
    if (s.peakDownloadMbps && s.peakUploadMbps) {
        rows.emplace_back("Velocidade medida",
                          speedPair(*s.peakDownloadMbps, *s.peakUploadMbps) + " (antes das conexões)");
    }
    // The full network's figures only where a fill ran.
    const bool filled = LoadAnalysis::whatRan(s).fill;
    if (s.meanRxMbpsUnderLoad && s.meanTxMbpsUnderLoad && filled) {
        std::string value = "média " + speedPair(*s.meanRxMbpsUnderLoad, *s.meanTxMbpsUnderLoad);
        if (s.backgroundTargetRxMbps && s.backgroundTargetTxMbps) {
            value += " (pedido " + speedPair(*s.backgroundTargetRxMbps, *s.backgroundTargetTxMbps) + ")";
        }
        rows.emplace_back("Vazão durante as conexões", value);
    }
    std::vector<std::string> latency;
    if (s.idleEchoMs) latency.push_back("sem carga " + Fmt::ms(s.idleEchoMs));
    if (s.referenceLatencyMs && filled) latency.push_back("rede cheia " + Fmt::ms(s.referenceLatencyMs));
    if (s.typicalEchoP95Ms) latency.push_back("com as conexões (p95) " + Fmt::ms(s.typicalEchoP95Ms));
    if (s.worstEchoP95Ms) latency.push_back("pior " + Fmt::ms(s.worstEchoP95Ms));
    if (!latency.empty()) rows.emplace_back("Latência da rede", joined(latency, " · "));
    // One loss figure: the analysis's, as its findings and score read it.
    if (const auto loss = loadLossPercent ? loadLossPercent : s.echoLossPercent)
        rows.emplace_back("Perda de pacotes (eco)", LoadPath::adaptivePercent(*loss));
    if (s.typicalResponseP50Ms) {
        std::string value = "p50 " + Fmt::ms(s.typicalResponseP50Ms);
        if (s.typicalResponseP95Ms) value += " · p95 " + Fmt::ms(s.typicalResponseP95Ms);
        if (s.worstResponseP99Ms) value += " · pior p99 " + Fmt::ms(s.worstResponseP99Ms);
        rows.emplace_back("Tempo de resposta", value);
    }
    if (s.typicalConnectP95Ms) rows.emplace_back("Tempo para conectar", "p95 " + Fmt::ms(s.typicalConnectP95Ms));
    std::vector<std::string> cpu;
    if (s.probeCPUAverage) cpu.push_back("Probe: média " + Fmt::percent(s.probeCPUAverage, 0));
    if (s.probeCPUPeak) cpu.push_back("pico " + Fmt::percent(s.probeCPUPeak, 0));
    if (s.macCPUPeak) cpu.push_back("este computador: pico " + Fmt::percent(s.macCPUPeak, 0));
    if (!cpu.empty()) rows.emplace_back("CPU", joined(cpu, " · "));
    std::vector<std::string> kinds;
    for (const auto& [kind, n] : breakdown(s.failures)) {
        kinds.push_back(std::string(title(kind)) + ": " + Fmt::integer(static_cast<std::int64_t>(n)));
    }
    if (!kinds.empty()) rows.emplace_back("Falhas por tipo", joined(kinds, " · "));
    return rows;
}

std::string LoadReportSections::glossary() {
    static const Rows entries{
        {"Conexão",
         "Cada \"conversa\" aberta entre dois aparelhos da rede, como a de um computador com um sistema ou "
         "uma câmera com o gravador."},
        {"Kestrava Probe",
         "Programa instalado em outro computador da rede, que recebe as conexões do teste e conta, do "
         "lado dele, o que chegou."},
        {"Latência",
         "O tempo que um pacote leva para ir e voltar, em milissegundos (ms). Quanto menor, mais rápida a "
         "resposta de chamadas, jogos e sistemas."},
        {"Fila (bufferbloat)",
         "Quando a rede está cheia, os pacotes esperam numa fila dentro dos equipamentos. Fila "
         "grande faz a latência subir muito."},
        {"Perda de pacotes",
         "Pacotes que se perdem no caminho e precisam ser enviados de novo. Chamadas de voz e vídeo "
         "são as primeiras a sofrer."},
        {"Velocidade sustentada",
         "A velocidade que a rede manteve em pelo menos 80% do tempo do teste, mais confiável que o pico."},
        {"p50, p95 e p99",
         "Medidas de quantos casos ficaram abaixo de um valor: p95 = 95% dos casos foram mais rápidos "
         "que isso; só 5% demoraram mais."},
        {"Caminho da carga",
         "A saúde da rede em cada degrau de conexões, comparada com a rede já cheia antes delas: "
         "mostra até onde não houve perda perceptível e como foi caindo."},
        {"Saúde do degrau",
         "Nota de 0 a 100% do que as conexões pioraram naquele degrau (falhas, latência, perda, "
         "resposta e banda). 100% = sem diferença perceptível."},
        {"Oscilação",
         "Piora num degrau que não se repetiu com mais conexões: variação da rede naquele momento, que não "
         "conta para o limite."},
        {"Ponto de ruptura",
         "O número de conexões a partir do qual algum uso deixou de funcionar bem (saúde abaixo de "
         "60%), confirmado no degrau seguinte ou pela própria rampa, quando ela parou ou voltou a um nível menor "
         "ali."},
        {"Tempo de ar (Wi-Fi)",
         "O Wi-Fi fala um aparelho de cada vez no mesmo canal: quando um sentido ocupa o canal, "
         "o outro espera."},
        {"Taxa física (Wi-Fi)",
         "A velocidade em que o rádio do Wi-Fi conversa com o ponto de acesso naquele momento. A "
         "vazão real fica bem abaixo dela."},
        {"Link negociado",
         "A velocidade que a placa de rede e o aparelho na outra ponta do cabo combinaram (100 Mbps, 1 "
         "Gbps, 2,5 Gbps): vale a menor das duas."},
    };
    std::string out = "<section class=\"keep\"><h2>Glossário</h2><table class=\"kv gloss\"><tbody>";
    for (const auto& [term, text] : entries) {
        out += "<tr><th>" + Esc::escape(term) + "</th><td>" + Esc::escape(text) + "</td></tr>";
    }
    return out + "</tbody></table></section>";
}

}  // namespace kestrava
