#include "SpeedTest/Views/Narrative/SpeedNarrative.hpp"

#include <algorithm>

#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava {

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& with) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += with;
        out += parts[i];
    }
    return out;
}

std::optional<double> rate(const SpeedTestResult::TCPStats& tcp) {
    if (tcp.retransmitPackets && tcp.sentPackets && *tcp.sentPackets > 0)
        return static_cast<double>(*tcp.retransmitPackets) / static_cast<double>(*tcp.sentPackets) * 100;
    if (tcp.retransmitBytes && tcp.sentBytes && *tcp.sentBytes > 0)
        return static_cast<double>(*tcp.retransmitBytes) / static_cast<double>(*tcp.sentBytes) * 100;
    return std::nullopt;
}

std::optional<std::string> tcpSentence(const SpeedTestResult& r) {
    const double threshold = r.bothSidesWired() ? 0.1 : 1;
    std::vector<std::string> figures, places;
    for (auto direction : {SpeedDirection::download, SpeedDirection::upload}) {
        const auto& transfer = direction == SpeedDirection::download ? r.download : r.upload;
        if (!transfer || !transfer->tcp) continue;
        const auto p = rate(*transfer->tcp);
        if (!p) continue;
        const bool down = direction == SpeedDirection::download;
        figures.push_back(std::string(down ? "↓" : "↑") + " " + Fmt::percent(*p, 2));
        if (*p > threshold)
            places.emplace_back(down ? "no download (Probe → computador)" : "no upload (computador → Probe)");
    }
    if (figures.empty()) return std::nullopt;
    const std::string list = joined(figures, " · ");
    if (places.empty()) return "Retransmissões TCP baixas (" + list + ").";
    if (r.bothSidesWired())
        return "O TCP retransmitiu mais de " + Fmt::percent(0.1, 1) + " dos segmentos " + joined(places, " e ") + " (" +
               list + "): no cabo, vale investigar cabo, conectores e portas do switch.";
    return "O TCP retransmitiu bastante " + joined(places, " e ") + " (" + list +
           "): no Wi-Fi isso indica interferência ou fila no rádio; compare com um teste pelo cabo.";
}

std::optional<std::string> udpSentence(const SpeedTestResult& r) {
    std::vector<const SpeedTestResult::UDPQuality*> list;
    if (r.udpUpload) list.push_back(&*r.udpUpload);
    if (r.udpDownload) list.push_back(&*r.udpDownload);
    if (list.empty()) return std::nullopt;
    std::optional<double> jitter;
    double loss = 0;
    std::optional<Quality> worst;
    for (const auto* q : list) {
        if (q->jitterMs) jitter = std::max(jitter.value_or(*q->jitterMs), *q->jitterMs);
        if (q->sent > 0)
            loss = std::max(
                loss, static_cast<double>(std::max<std::int64_t>(q->lost, 0)) / static_cast<double>(q->sent) * 100);
        if (const auto g = q->quality()) worst = worst ? std::min(*worst, *g) : *g;
    }
    std::string text =
        "UDP a " + Fmt::speed(list.front()->requestedMbps) + ": " +
        (jitter ? "jitter até " + Fmt::ms(*jitter) : std::string("jitter não medido")) +
        (loss == 0 ? std::string(" e nenhuma perda") : " e perda de até " + Fmt::percent(loss, loss < 1 ? 2 : 1));
    if (list.size() == 2)
        text += " nos dois sentidos";
    else
        text += list.front()->direction == SpeedDirection::download ? " no sentido Probe → computador"
                                                                    : " no sentido computador → Probe";
    if (!worst)
        text += ".";
    else if (*worst >= Quality::good)
        text += ": ótimo para voz e vídeo.";
    else if (*worst == Quality::fair)
        text += ": aceitável para voz e vídeo, com alguma oscilação.";
    else
        text += ": chamadas de voz e vídeo devem falhar ou picotar nessa rede.";
    return text;
}

}  // namespace

double SpeedNarrative::tcpMaximumPercent(const std::optional<std::int64_t>& mtu) noexcept {
    const double m = static_cast<double>(std::max<std::int64_t>(mtu.value_or(1500), 576));
    return (m - 52) / (m + 38) * 100;
}

std::string SpeedNarrative::linkSentence(double percent, const SpeedTestResult& r) {
    const std::string p = Fmt::percent(percent, 0);
    if (r.interface.kind == InterfaceKind::wifi)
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

std::vector<std::string> SpeedNarrative::probeQualitySentences(const SpeedTestResult& r) {
    std::vector<std::string> out;
    if (!r.isProbe()) return out;
    if (auto s = tcpSentence(r)) out.push_back(std::move(*s));
    if (auto s = udpSentence(r)) out.push_back(std::move(*s));
    return out;
}

}  // namespace kestrava
