#include "SpeedTest/Views/Speed/Logic/SpeedNarrative.hpp"

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Views/Speed/Logic/FigureText.hpp"

#include <algorithm>
#include <cctype>

namespace kestrava {

namespace {

using R = SpeedTestResult;
using ProbeKind = R::ProbeInfo::NetworkInterface::Kind;

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// The grade as an adjective after "Velocidade" (feminine: "boa", "crítica").
std::string gradeWord(Quality q) {
    switch (q) {
    case Quality::excellent: return "excelente";
    case Quality::good: return "boa";
    case Quality::fair: return "regular";
    case Quality::poor: return "ruim";
    case Quality::critical: return "crítica";
    }
    return "crítica";
}

Quality lowerBounds(double v, double a, double b, double c, double d) {
    if (v >= a) return Quality::excellent;
    if (v >= b) return Quality::good;
    if (v >= c) return Quality::fair;
    if (v >= d) return Quality::poor;
    return Quality::critical;
}

bool macOnWifi(const R& r) { return r.interface.kind == InterfaceKind::wifi; }

bool probeOnWifi(const R& r) {
    if (!r.probe) return false;
    const auto facing = r.probe->facingInterface();
    return facing && facing->kind == ProbeKind::wifi;
}

std::string farEnd(const R& r) { return r.isProbe() ? "PC do Probe" : "servidor"; }

std::optional<double> baseline(const R& r) {
    const auto source = r.loadedLatencySource();
    if (source == R::LoadedLatencySource::udpEcho && r.echo) return r.echo->idle.meanMs;
    if (source == R::LoadedLatencySource::icmp && r.networkLatency) return r.networkLatency->idle.meanMs;
    if (!r.idle) return std::nullopt;
    return r.idle->meanMs ? r.idle->meanMs : std::optional(r.idle->ms);
}

std::string internetSummary(const R& r) {
    std::vector<std::string> sentences;
    std::string opening = "Sua internet entrega";
    if (r.download) opening += " " + Fmt::speed(r.download->mbps) + " de download";
    if (r.upload) opening += (r.download ? " e " : " ") + Fmt::speed(r.upload->mbps) + " de upload";
    if (r.idle) opening += ", com ping de " + Fmt::ms(r.idle->ms) + " sem carga";
    sentences.push_back(opening + ".");
    if (r.download)
        sentences.push_back("Velocidade de download " + gradeWord(Quality::internetSpeed(r.download->mbps)) +
                            " para uso doméstico e de pequenas empresas.");
    if (auto increase = r.loadedLatencyIncreaseMs()) {
        const auto g = BufferbloatGrade::fromIncrease(*increase);
        sentences.push_back("Sob carga, a latência média sobe " + Fmt::ms(*increase) + ": bufferbloat " +
                            std::string(g.rawValue()) + ", " + std::string(g.meaning()) + ".");
    }
    if (auto loss = r.packetLossPercent())
        sentences.push_back(*loss == 0 ? "Nenhum pacote perdido durante o teste."
                                       : "Perda de " + FigureText::loss(*loss) + " dos pings durante o teste.");
    return join(sentences, " ");
}

std::string lanSummary(const R& r) {
    std::vector<std::string> sentences;
    std::string opening = "Entre ";
    opening += r.origin ? "a origem " + r.origin->displayName() : std::string("este computador");
    opening += " (" + r.interface.displayName;
    if (r.interface.linkSpeedBitsPerSecond && !macOnWifi(r))
        opening += ", link de " + Fmt::linkSpeed(r.interface.linkSpeedBitsPerSecond);
    opening += ") e " + SpeedNarrative::peerDescription(r) + ":";
    std::vector<std::string> speeds;
    if (r.download) speeds.push_back(Fmt::speed(r.download->mbps) + " de download");
    if (r.upload) speeds.push_back(Fmt::speed(r.upload->mbps) + " de upload");
    opening += " " + (speeds.empty() ? std::string("sem medição de velocidade") : join(speeds, " e "));
    if (r.idle) opening += ", ping de " + Fmt::ms(r.idle->ms);
    sentences.push_back(opening + ".");

    if (auto percent = r.linkUtilizationPercent()) {
        sentences.push_back(SpeedNarrative::linkSentence(*percent, r));
    } else {
        std::optional<double> fastest;
        if (r.download) fastest = r.download->mbps;
        if (r.upload) fastest = fastest ? std::max(*fastest, r.upload->mbps) : r.upload->mbps;
        const bool wifiHere = macOnWifi(r);
        if (fastest && (wifiHere || probeOnWifi(r)))
            sentences.push_back("Velocidade " + gradeWord(lowerBounds(*fastest, 900, 500, 100, 50)) + " " +
                                (wifiHere ? "para Wi-Fi" : "com o PC do Probe no Wi-Fi") + ".");
    }
    // A busy far PC is told once, by the CPU notice under this paragraph.
    for (auto& s : SpeedNarrative::lanLatencySentences(r)) sentences.push_back(std::move(s));
    for (auto& s : SpeedNarrative::probeQualitySentences(r)) sentences.push_back(std::move(s));
    return join(sentences, " ");
}

}  // namespace

std::string SpeedNarrative::summary(const SpeedTestResult& r) {
    return r.kind() == SpeedTestKind::internet ? internetSummary(r) : lanSummary(r);
}

std::string SpeedNarrative::peerDescription(const SpeedTestResult& r) {
    if (!r.probe) return r.lan ? r.lan->host.description() : std::string("o servidor");
    const auto& p = *r.probe;
    const std::string name = p.displayName();
    std::vector<std::string> details;
    if (p.address && p.address->description() != name) details.push_back(p.address->description());
    if (p.os && !p.os->empty()) details.push_back(*p.os);
    if (auto facing = p.facingInterface()) {
        if (facing->kind == ProbeKind::wifi)
            details.push_back("no Wi-Fi");
        else if (auto link = facing->linkBitsPerSecond())
            details.push_back("link de " + Fmt::linkSpeed(*link));
    }
    if (details.empty()) return name;
    return name + " (" + join(details, ", ") + ")";
}

double SpeedNarrative::tcpMaximumPercent(std::optional<std::int64_t> mtu) {
    double m = static_cast<double>(mtu.value_or(1500));
    if (m < 577) m = 576;
    return (m - 52) / (m + 38) * 100;
}

std::string SpeedNarrative::linkSentence(double percent, const SpeedTestResult& r) {
    const std::string p = FigureText::linkShare(percent);
    if (macOnWifi(r))
        return "Isso é " + p +
               " da taxa atual do Wi-Fi; no Wi-Fi, 50 a 70 % da taxa do rádio já é um bom resultado (estimativa: o "
               "protocolo de rádio tem bastante overhead).";
    const double max = tcpMaximumPercent(r.interface.mtu);
    const std::string linkName = r.linkLimitedByProbe()
                                     ? "do link de " + Fmt::linkSpeed(r.effectiveLinkBitsPerSecond()) +
                                           " do PC do Probe (o menor dos dois lados)"
                                     : std::string("do link");
    if (percent >= max - 3)
        return "Isso é " + p + " " + linkName + ", praticamente o máximo do TCP (" + Fmt::percent(max, 1) +
               " com MTU " + std::to_string(r.interface.mtu.value_or(1500)) +
               "): o cabeamento e o switch estão entregando tudo.";
    if (percent >= 75)
        return "Isso é " + p + " " + linkName + "; o máximo prático do TCP é " + Fmt::percent(max, 1) + ".";
    return "Isso é só " + p + " " + linkName + " (o máximo prático do TCP é " + Fmt::percent(max, 1) +
           "): vale conferir " + (r.isProbe() ? "o PC do Probe (placa, CPU)" : "o outro lado (placa, disco, CPU)") +
           ", o switch e o cabo.";
}

std::vector<std::string> SpeedNarrative::lanLatencySentences(const SpeedTestResult& r) {
    std::vector<std::string> out;
    const auto increase = r.loadedLatencyIncreaseMs();
    const auto base = baseline(r);
    if (increase && base) {
        const auto g = BufferbloatGrade::fromIncrease(*increase);
        const auto means = r.loadedLatencyMeans();
        std::vector<std::string> loaded;
        if (means.download) loaded.push_back(Fmt::ms(means.download) + " no download");
        if (means.upload) loaded.push_back(Fmt::ms(means.upload) + " no upload");
        const std::string list = join(loaded, " e ");
        const std::string letter(g.rawValue());
        if (g == BufferbloatGrade::aPlus || g == BufferbloatGrade::a) {
            out.push_back("Com a rede no limite, a latência quase não mudou (de " + Fmt::ms(base) + " para " + list +
                          "): bufferbloat " + letter +
                          ", ótimo para chamadas e jogos mesmo com transferências pesadas.");
        } else {
            const std::string far = farEnd(r);
            out.push_back("Com a rede no limite, a latência até o " + far + " subiu de " + Fmt::ms(base) + " para " +
                          list + " (+" + Fmt::ms(*increase) + ", nota " + letter +
                          " de bufferbloat). Isso não reduz a velocidade: é a fila de pacotes que se forma quando a "
                          "rede satura, e aparece em chamadas de vídeo e jogos enquanto alguém transfere arquivos "
                          "grandes.");
            if (means.download && (!means.upload || !(*means.upload > *means.download)))
                out.push_back("A fila maior está no sentido " + far + " → computador (no roteador/AP ou na placa do " +
                              far + ").");
            else if (means.upload)
                out.push_back("A fila maior está no sentido computador → " + far +
                              " (na placa de rede deste computador ou no roteador/AP).");
            if (macOnWifi(r) || probeOnWifi(r))
                out.push_back("Em Wi-Fi isso é comum; para saber se a fila está no rádio, repita o teste pelo cabo.");
        }
        if (r.loadedLatencySource() == R::LoadedLatencySource::http)
            out.push_back(
                "(Latência medida por HTTP, que inclui o tempo de resposta do programa servidor: o alvo não "
                "respondeu a ping.)");
    }
    if (auto loss = r.packetLossPercent()) {
        const std::string unit = r.isProbe() ? "ecos UDP" : "pings";
        if (*loss == 0)
            out.push_back(r.isProbe() ? "Nenhum eco UDP de latência se perdeu durante o teste."
                                      : "Nenhum pacote perdido durante o teste.");
        else if (r.lossOnlyUnderLoad())
            out.push_back("Os " + FigureText::loss(*loss) + " de " + unit +
                          " perdidos aconteceram só durante a carga, quando as filas enchem; com a rede ociosa não "
                          "houve perda. As transferências TCP não foram afetadas.");
        else
            out.push_back("Perda de " + FigureText::loss(*loss) + " dos " + unit +
                          " durante o teste, inclusive com a rede ociosa: vale investigar sinal, cabo ou "
                          "interferência.");
    }
    return out;
}

std::vector<std::string> SpeedNarrative::probeQualitySentences(const SpeedTestResult& r) {
    std::vector<std::string> out;
    if (!r.probe) return out;
    const bool wired = r.bothSidesWired();
    const double threshold = wired ? 0.1 : 1.0;
    std::vector<std::string> figures, places;
    for (auto direction : allSpeedDirections) {
        const auto& transfer = direction == SpeedDirection::download ? r.download : r.upload;
        if (!transfer || !transfer->tcp) continue;
        const auto& tcp = *transfer->tcp;
        std::optional<double> rate;
        if (tcp.retransmitPackets && tcp.sentPackets && *tcp.sentPackets > 0)
            rate = static_cast<double>(*tcp.retransmitPackets) / static_cast<double>(*tcp.sentPackets) * 100;
        else if (tcp.retransmitBytes && tcp.sentBytes && *tcp.sentBytes > 0)
            rate = static_cast<double>(*tcp.retransmitBytes) / static_cast<double>(*tcp.sentBytes) * 100;
        if (!rate) continue;
        const bool down = direction == SpeedDirection::download;
        figures.push_back(std::string(down ? "↓" : "↑") + " " + FigureText::retransmit(*rate));
        if (*rate > threshold)
            places.push_back(down ? "no download (Probe → computador)" : "no upload (computador → Probe)");
    }
    if (!places.empty() && wired)
        out.push_back("O TCP retransmitiu mais de " + Fmt::percent(0.1, 1) + " dos segmentos " + join(places, " e ") +
                      " (" + join(figures, " · ") + "): no cabo, vale investigar cabo, conectores e portas do switch.");
    else if (!places.empty())
        out.push_back("O TCP retransmitiu bastante " + join(places, " e ") + " (" + join(figures, " · ") +
                      "): no Wi-Fi isso indica interferência ou fila no rádio; compare com um teste pelo cabo.");
    else if (!figures.empty())
        out.push_back("Retransmissões TCP baixas (" + join(figures, " · ") + ").");

    std::vector<const R::UDPQuality*> udp;
    if (r.udpUpload) udp.push_back(&*r.udpUpload);
    if (r.udpDownload) udp.push_back(&*r.udpDownload);
    if (udp.empty()) return out;
    std::optional<double> jitter;
    double loss = 0;
    std::optional<Quality> worst;
    for (const auto* q : udp) {
        if (q->jitterMs) jitter = jitter ? std::max(*jitter, *q->jitterMs) : *q->jitterMs;
        if (q->sent > 0)
            loss = std::max(
                loss, static_cast<double>(std::max<std::int64_t>(q->lost, 0)) / static_cast<double>(q->sent) * 100);
        if (auto g = q->quality()) worst = worst ? std::min(*worst, *g) : *g;
    }
    std::string text = "UDP a " + Fmt::speed(udp.front()->requestedMbps) + ": " +
                       (jitter ? "jitter até " + Fmt::ms(jitter) : std::string("jitter não medido")) +
                       (loss == 0 ? std::string(" e nenhuma perda") : " e perda de até " + FigureText::udpLoss(loss));
    if (udp.size() == 2)
        text += " nos dois sentidos";
    else
        text += udp.front()->direction == SpeedDirection::download ? " no sentido Probe → computador"
                                                                   : " no sentido computador → Probe";
    if (!worst)
        text += ".";
    else if (*worst >= Quality::good)
        text += ": ótimo para voz e vídeo.";
    else if (*worst == Quality::fair)
        text += ": aceitável para voz e vídeo, com alguma oscilação.";
    else
        text += ": chamadas de voz e vídeo devem falhar ou picotar nessa rede.";
    out.push_back(text);
    return out;
}

}  // namespace kestrava
