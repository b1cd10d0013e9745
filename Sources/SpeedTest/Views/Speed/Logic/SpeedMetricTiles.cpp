#include "SpeedTest/Views/Speed/Logic/SpeedMetricTiles.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Views/Speed/Logic/FigureText.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kestrava {

namespace {

using Source = SpeedTestResult::LoadedLatencySource;
constexpr const char* dot = " · ";

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += dot;
        out += p;
    }
    return out;
}

std::optional<double> larger(std::optional<double> a, std::optional<double> b) {
    if (a && b) return std::max(*a, *b);
    return a ? a : b;
}

// Fills value, unit and grade; a missing value shows "—" and nothing else.
void setValue(MetricTileContent& tile, std::optional<double> value, const std::string& unit,
              const std::function<std::string(double)>& format, std::optional<Quality> quality) {
    if (!value || !std::isfinite(*value)) {
        tile.value = std::string(Fmt::missing);
        return;
    }
    tile.value = format(*value);
    tile.unit = unit;
    tile.quality = quality;
}

void setFootnote(MetricTileContent& tile, const std::string& text) { tile.footnote = text.empty() ? " " : text; }

std::string msText(double v) { return Fmt::msValue(v); }

}  // namespace

std::string SpeedMetricTiles::connectionsText(std::int64_t count) {
    return count == 1 ? "1 conexão" : std::to_string(count) + " conexões";
}

std::vector<MetricTileContent> SpeedMetricTiles::tiles(const SpeedFigures& f, std::string_view serviceName) {
    std::vector<MetricTileContent> out{speedTile(f, SpeedDirection::download),
                                       speedTile(f, SpeedDirection::upload),
                                       pingTile(f, serviceName),
                                       loadedTile(f),
                                       jitterTile(f),
                                       lossTile(f)};
    if (f.isProbe) {
        out.push_back(retransmitTile(f));
        out.push_back(udpJitterTile(f));
        out.push_back(udpLossTile(f));
    }
    return out;
}

std::optional<std::string> SpeedMetricTiles::speedFootnote(const SpeedFigures& f, SpeedDirection direction) {
    const bool down = direction == SpeedDirection::download;
    const auto speed = down ? f.download : f.upload;
    const auto connections = down ? f.downloadConnections : f.uploadConnections;
    const auto bytes = down ? f.downloadBytes : f.uploadBytes;
    std::vector<std::string> parts;
    // Whole percent, uncapped: a real link that shows more than 100 % says so
    // here; the link card gives the decimal and the TCP maximum.
    if (f.kind == SpeedTestKind::lan)
        if (const auto share = f.linkShare(speed)) parts.push_back(Fmt::percent(*share, 0) + " do link");
    if (connections && *connections > 0) parts.push_back(connectionsText(*connections));
    if (bytes && *bytes != 0) parts.push_back(Fmt::bytes(*bytes));
    if (parts.empty()) return std::nullopt;
    return joined(parts);
}

MetricTileContent SpeedMetricTiles::speedTile(const SpeedFigures& f, SpeedDirection direction) {
    const bool down = direction == SpeedDirection::download;
    MetricTileContent tile;
    tile.id = down ? "download" : "upload";
    tile.title = down ? "Download" : "Upload";
    tile.systemImage = down ? "arrow.down.circle.fill" : "arrow.up.circle.fill";
    tile.tint = down ? DS::Metric::download : DS::Metric::upload;
    const auto phase = down ? SpeedPhase::download : SpeedPhase::upload;
    // A live reading counts only while its phase runs: a transfer that failed
    // or was stopped before its end has no figure.
    const bool finished = (down ? f.downloadTransfer : f.uploadTransfer).has_value();
    const bool shown = finished || f.activePhase == phase;
    const auto speed = shown ? (down ? f.download : f.upload) : std::nullopt;
    if (speed && std::isfinite(*speed)) {
        auto [value, unit] = Fmt::speedParts(*speed);
        tile.value = value;
        tile.unit = unit;
        if (f.activePhase != phase) tile.quality = f.speedQuality(speed);
    } else {
        tile.value = std::string(Fmt::missing);
    }
    setFootnote(tile, shown ? speedFootnote(f, direction).value_or("") : std::string());
    tile.isActive = f.activePhase == phase;
    tile.help = down ? "Velocidade de recebimento (servidor → este computador), em megabits por segundo."
                     : "Velocidade de envio (este computador → servidor), em megabits por segundo.";
    return tile;
}

MetricTileContent SpeedMetricTiles::pingTile(const SpeedFigures& f, std::string_view serviceName) {
    MetricTileContent tile;
    tile.id = "ping";
    tile.title = "Ping sem carga";
    tile.systemImage = "timer";
    tile.tint = DS::Metric::latency;
    const bool running = f.activePhase == SpeedPhase::latency;
    setValue(tile, f.ping, "ms", msText, f.ping && !running ? std::optional(f.latencyQuality(*f.ping)) : std::nullopt);
    std::vector<std::string> parts;
    if (f.pingMean) parts.push_back("média " + Fmt::ms(f.pingMean));
    if (f.kind == SpeedTestKind::internet && f.pingServer) parts.push_back(*f.pingServer);
    if (parts.empty() && f.pingSamples && *f.pingSamples > 0)
        parts.push_back(Fmt::integer(*f.pingSamples) + " amostras");
    setFootnote(tile, joined(parts));
    tile.isActive = running;
    if (f.kind == SpeedTestKind::lan)
        tile.help = f.isProbe ? "Latência por eco UDP até o Kestrava Probe: mínimo de 50 ecos, um a cada 20 ms, com a "
                                "rede ociosa."
                              : "Latência HTTP até o servidor: mínimo de 10 pings (critério do OpenSpeedTest).";
    else
        tile.help = "Latência com a rede ociosa: mínimo dos percentis 10 de 5 conexões (critério do " +
                    std::string(serviceName) + ").";
    return tile;
}

MetricTileContent SpeedMetricTiles::loadedTile(const SpeedFigures& f) {
    MetricTileContent tile;
    tile.id = "loaded";
    tile.title = "Latência com carga";
    tile.systemImage = "gauge.with.dots.needle.67percent";
    tile.tint = DS::Metric::latency;
    const bool transferring = f.activePhase == SpeedPhase::download || f.activePhase == SpeedPhase::upload;
    const auto value = larger(f.loadedDownload, f.loadedUpload);
    setValue(tile, value, "ms", msText,
             f.bufferbloat && !transferring ? std::optional(f.bufferbloat->quality()) : std::nullopt);
    std::vector<std::string> parts;
    if (f.loadedDownload) parts.push_back("↓ " + Fmt::ms(f.loadedDownload));
    if (f.loadedUpload) parts.push_back("↑ " + Fmt::ms(f.loadedUpload));
    if (f.bufferbloat) parts.push_back("bufferbloat " + std::string(f.bufferbloat->rawValue()));
    setFootnote(tile, joined(parts));
    tile.isActive = transferring && value.has_value();
    const std::string scale = " A nota de bufferbloat usa o aumento da latência média sob carga (escala do Waveform).";
    switch (f.loadedSource) {
    case Source::udpEcho:
        tile.help =
            "Latência da rede durante o download e o upload, por eco UDP ao Kestrava Probe (um a cada 100 "
            "ms): só a fila da rede." +
            scale;
        break;
    case Source::icmp:
        tile.help =
            "Latência da rede durante o download e o upload, por pings ICMP ao alvo (só a fila da rede, sem "
            "o tempo do programa servidor)." +
            scale;
        break;
    case Source::http:
        tile.help = "Latência medida durante o download e o upload, em conexões separadas." + scale;
        break;
    }
    return tile;
}

MetricTileContent SpeedMetricTiles::jitterTile(const SpeedFigures& f) {
    MetricTileContent tile;
    tile.id = "jitter";
    tile.title = "Jitter";
    tile.systemImage = "waveform.path";
    tile.tint = DS::Metric::jitter;
    setValue(tile, f.jitter, "ms", msText, f.jitter ? std::optional(Quality::jitter(*f.jitter)) : std::nullopt);
    std::string foot;
    if (f.jitter)
        foot = f.isProbe                      ? "variação entre ecos seguidos"
               : f.kind == SpeedTestKind::lan ? "fórmula do OpenSpeedTest"
                                              : "variação entre pings seguidos";
    setFootnote(tile, foot);
    if (f.kind == SpeedTestKind::lan)
        tile.help = f.isProbe ? "Média da diferença entre ecos UDP seguidos, com a rede ociosa."
                              : "Diferenças entre pings seguidos; média da metade menor (como o OpenSpeedTest).";
    else
        tile.help = "Média da diferença entre latências seguidas, no servidor de menor latência.";
    return tile;
}

MetricTileContent SpeedMetricTiles::lossTile(const SpeedFigures& f) {
    MetricTileContent tile;
    tile.id = "loss";
    tile.title = "Perda de pacotes";
    tile.systemImage = "xmark.circle";
    tile.tint = DS::Metric::loss;
    setValue(
        tile, f.loss, "%", [](double v) { return Fmt::number(v, FigureText::lossDecimals); },
        f.loss ? std::optional(Quality::packetLoss(*f.loss)) : std::nullopt);
    std::string foot;
    // A probe's echo figure stands on its own: records saved before the
    // probe's address was kept still measured it.
    if (f.lossMeasured && (f.lossTarget || f.isProbe)) {
        if (f.kind == SpeedTestKind::internet)
            foot = "ICMP a " + *f.lossTarget;
        else if (f.lossOnlyUnderLoad)
            foot = "só durante a carga (filas cheias)";
        else
            foot = f.isProbe ? "eco UDP ao Probe" : "ICMP ao alvo";
        if (f.gatewayLoss) foot += " · gateway " + FigureText::loss(f.gatewayLoss);
    } else if (f.activePhase) {
        foot = "pings em paralelo ao teste";
    } else if (f.download) {
        foot = f.kind == SpeedTestKind::internet ? "sem resposta ICMP"
               : f.isProbe                       ? "o eco UDP não respondeu"
                                                 : "o alvo não responde a ping";
    }
    setFootnote(tile, foot);
    tile.help = f.isProbe ? "Ecos UDP de latência sem resposta, somando a rede ociosa, o download e o upload."
                          : "Pings ICMP (10 por segundo) durante todo o teste, pela mesma interface.";
    return tile;
}

MetricTileContent SpeedMetricTiles::retransmitTile(const SpeedFigures& f) {
    MetricTileContent tile;
    tile.id = "retransmit";
    tile.title = "Retransmissões TCP";
    tile.systemImage = "arrow.triangle.2.circlepath";
    tile.tint = DS::Metric::loss;
    const auto value = larger(f.retransmitDownload, f.retransmitUpload);
    setValue(
        tile, value, "%", [](double v) { return Fmt::number(v, FigureText::retransmitDecimals); },
        value ? std::optional(f.retransmitQuality(*value)) : std::nullopt);
    std::vector<std::string> parts;
    if (f.retransmitDownload) parts.push_back("↓ " + FigureText::retransmit(f.retransmitDownload));
    if (f.retransmitUpload) parts.push_back("↑ " + FigureText::retransmit(f.retransmitUpload));
    if (parts.empty() && f.activePhase) parts.push_back("contadas ao fim de cada direção");
    setFootnote(tile, joined(parts));
    tile.help =
        "Segmentos TCP reenviados por quem envia (download: o PC do Probe; upload: este computador), em % do "
        "total. Critério prático: no cabo, acima de 0,1 % vale investigar cabo e conectores.";
    return tile;
}

MetricTileContent SpeedMetricTiles::udpJitterTile(const SpeedFigures& f) {
    MetricTileContent tile;
    tile.id = "udpJitter";
    tile.title = "Jitter UDP";
    tile.systemImage = "waveform";
    tile.tint = DS::Metric::jitter;
    const bool running = f.activePhase == SpeedPhase::udp;
    std::optional<double> value;
    if (running && f.udpLiveJitter)
        value = f.udpLiveJitter;
    else
        value = larger(f.udpUpload ? f.udpUpload->jitterMs : std::nullopt,
                       f.udpDownload ? f.udpDownload->jitterMs : std::nullopt);
    setValue(tile, value, "ms", msText, value ? std::optional(Quality::jitter(*value)) : std::nullopt);
    std::vector<std::string> parts;
    if (f.udpUpload && f.udpUpload->jitterMs) parts.push_back("↑ " + Fmt::ms(f.udpUpload->jitterMs));
    if (f.udpDownload && f.udpDownload->jitterMs) parts.push_back("↓ " + Fmt::ms(f.udpDownload->jitterMs));
    if (parts.empty()) parts.push_back(f.udpEnabled ? "RFC 3550, por quem recebe" : "teste UDP desligado");
    setFootnote(tile, joined(parts));
    tile.isActive = running;
    tile.help =
        "Variação do atraso entre pacotes UDP seguidos a taxa constante (RFC 3550, §6.4.1), em cada sentido. "
        "É o que afeta voz e vídeo.";
    return tile;
}

MetricTileContent SpeedMetricTiles::udpLossTile(const SpeedFigures& f) {
    MetricTileContent tile;
    tile.id = "udpLoss";
    tile.title = "Perda UDP";
    tile.systemImage = "xmark.octagon";
    tile.tint = DS::Metric::loss;
    const bool running = f.activePhase == SpeedPhase::udp;
    std::optional<double> value;
    if (running && f.udpLiveLoss)
        value = f.udpLiveLoss;
    else
        value = larger(f.udpUpload ? SpeedFigures::udpLoss(*f.udpUpload) : std::nullopt,
                       f.udpDownload ? SpeedFigures::udpLoss(*f.udpDownload) : std::nullopt);
    setValue(
        tile, value, "%", [](double v) { return Fmt::number(v, FigureText::udpLossDecimals); },
        value ? std::optional(Quality::packetLoss(*value)) : std::nullopt);
    std::vector<std::string> parts;
    std::int64_t outOfOrder = 0;
    for (const auto* udp : {&f.udpUpload, &f.udpDownload}) {
        if (!*udp) continue;
        const bool up = udp == &f.udpUpload;
        parts.push_back(std::string(up ? "↑ " : "↓ ") + FigureText::udpLoss(SpeedFigures::udpLoss(**udp)));
        outOfOrder += (*udp)->outOfOrder;
    }
    if (outOfOrder >= 1) parts.push_back(Fmt::integer(outOfOrder) + " fora de ordem");
    if (parts.empty()) parts.push_back(f.udpEnabled ? "enviados − recebidos" : "teste UDP desligado");
    setFootnote(tile, joined(parts));
    tile.isActive = running;
    tile.help =
        "Pacotes UDP de teste que não chegaram (enviados − recebidos únicos), em cada sentido; duplicados e "
        "fora de ordem contam à parte.";
    return tile;
}

}  // namespace kestrava
