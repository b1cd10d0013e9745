#include "SpeedTest/Views/Speed/Logic/HeroCardContent.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Views/Speed/Logic/FigureText.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedMetricTiles.hpp"

namespace kestrava {

namespace {

// A direction whose phase was left without its transfer measured nothing: a
// failed upload ("Upload não medido") leaves readings of bytes that only
// reached the send buffer, and one such burst would set the chart's axis. A
// phase still running, or stopped in, keeps what it showed.
std::vector<ThroughputPoint> measuredPoints(const LiveSpeedState& live) {
    auto left = [&](SpeedDirection d) {
        const bool down = d == SpeedDirection::download;
        if (down ? live.download : live.upload) return false;
        const auto own = down ? SpeedPhase::download : SpeedPhase::upload;
        // The phases run in the order of their values.
        return live.phase && *live.phase > own;
    };
    const bool dropDownload = left(SpeedDirection::download), dropUpload = left(SpeedDirection::upload);
    if (!dropDownload && !dropUpload) return live.points;
    std::vector<ThroughputPoint> out;
    out.reserve(live.points.size());
    for (const auto& p : live.points)
        if (!(p.direction == SpeedDirection::download ? dropDownload : dropUpload)) out.push_back(p);
    return out;
}

}  // namespace

std::string HeroCardContent::directionText(const LiveSpeedState& live) {
    const bool down = live.udpDirection.value_or(SpeedDirection::upload) == SpeedDirection::download;
    const std::string near = live.originName ? "origem" : "computador";
    const std::string far = live.originName ? "destino" : "Probe";
    return down ? far + " → " + near : near + " → " + far;
}

HeroCardContent HeroCardContent::make(const LiveSpeedState& live, bool isRunning,
                                      const std::optional<SpeedTestResult>& result, const std::string& idleCaption) {
    HeroCardContent c;
    if (isRunning && live.phase) c.currentStep = std::string(rawValue(*live.phase));
    for (auto p : live.completed) c.completedSteps.insert(std::string(rawValue(p)));
    if (isRunning && !live.status.empty()) c.status = live.status;

    const auto phase = live.phase;
    auto& g = c.gauge;
    if (isRunning) {
        g.running = phase == SpeedPhase::download || phase == SpeedPhase::upload;
        if (phase == SpeedPhase::latency) {
            g = {0,
                 "Latência",
                 "timer",
                 DS::Metric::latency,
                 live.liveLatencyMs ? "ping " + Fmt::ms(live.liveLatencyMs) : std::string("medindo o ping…"),
                 false};
        } else if (phase == SpeedPhase::download || phase == SpeedPhase::upload) {
            const bool down = phase == SpeedPhase::download;
            g = {live.gaugeMbps,
                 down ? "Download" : "Upload",
                 down ? "arrow.down.circle.fill" : "arrow.up.circle.fill",
                 down ? DS::Metric::download : DS::Metric::upload,
                 SpeedMetricTiles::connectionsText(live.connections),
                 true};
        } else if (phase == SpeedPhase::udp) {
            std::vector<std::string> parts;
            if (live.udpLiveJitterMs) parts.push_back("jitter " + Fmt::ms(live.udpLiveJitterMs));
            if (live.udpLiveLossPercent) parts.push_back("perda " + FigureText::udpLoss(live.udpLiveLossPercent));
            std::string caption = parts.empty()       ? directionText(live)
                                  : parts.size() == 1 ? parts[0]
                                                      : parts[0] + " · " + parts[1];
            g = {live.udpMbps, live.udpDirection == SpeedDirection::download ? "UDP ↓" : "UDP ↑",
                 "waveform",   DS::Metric::jitter,
                 caption,      false};
        } else {
            g = {0, "Preparando", "network", DS::Metric::download, std::string("conectando…"), false};
        }
    } else if (live.download) {
        g = {live.download->mbps,
             "Download",
             "arrow.down.circle.fill",
             DS::Metric::download,
             live.upload ? std::optional("upload " + Fmt::speed(live.upload->mbps)) : std::nullopt,
             false};
    } else if (result && result->download) {
        g = {result->download->mbps,
             "Download",
             "arrow.down.circle.fill",
             DS::Metric::download,
             result->upload ? std::optional("upload " + Fmt::speed(result->upload->mbps)) : std::nullopt,
             false};
    } else {
        g = {0, "Download", "arrow.down.circle.fill", DS::Metric::download, idleCaption, false};
    }

    if (isRunning || !live.points.empty())
        c.chartPoints = measuredPoints(live);
    else if (result)
        c.chartPoints = ThroughputPoint::points(*result);
    // "ao vivo" only while something is measured now.
    if (isRunning)
        c.chartTitle = "Vazão ao vivo";
    else
        c.chartTitle = c.chartPoints.empty() ? "Vazão" : "Vazão no último teste";
    c.elapsed = isRunning ? live.elapsed : (c.chartPoints.empty() ? 0 : c.chartPoints.back().seconds);

    if (isRunning) {
        if (phase == SpeedPhase::download || phase == SpeedPhase::upload) {
            c.footer = SpeedMetricTiles::connectionsText(live.connections);
            if (live.phaseBytes != 0) c.footer += " · " + Fmt::bytes(live.phaseBytes);
            c.footer += " · " + Fmt::duration(live.elapsed);
        } else if (phase == SpeedPhase::udp) {
            c.footer = "UDP " + directionText(live) + " · " + Fmt::integer(live.udpPackets) + " pacotes · " +
                       Fmt::duration(live.elapsed);
        } else {
            c.footer = live.liveLatencySamples >= 1 ? Fmt::integer(live.liveLatencySamples) + " amostras de latência"
                                                    : std::string(" ");
        }
    } else if (!result) {
        c.footer = "O gráfico mostra a vazão de cada segundo durante o teste.";
    } else {
        const std::uint64_t bytes =
            (result->download ? result->download->bytes : 0) + (result->upload ? result->upload->bytes : 0);
        c.footer = "Dados usados: " + Fmt::bytes(bytes) + " · duração " + Fmt::duration(result->durationSeconds);
    }
    return c;
}

}  // namespace kestrava
