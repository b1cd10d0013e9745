#include "SpeedTest/Views/Speed/Logic/SpeedFigures.hpp"

#include "SpeedTest/Statistics/SpeedMath.hpp"
#include "SpeedTest/Views/Speed/Logic/FigureText.hpp"
#include "SpeedTest/Views/Speed/Logic/LinkEfficiency.hpp"

#include <algorithm>

namespace kestrava {

namespace {

using Source = SpeedTestResult::LoadedLatencySource;
using ProbeKind = SpeedTestResult::ProbeInfo::NetworkInterface::Kind;

std::optional<double> larger(std::optional<double> a, std::optional<double> b) {
    if (a && b) return std::max(*a, *b);
    return a ? a : b;
}

std::optional<double> liveValue(const std::map<SpeedDirection, double>& values, SpeedDirection direction) {
    auto found = values.find(direction);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

void takeIdle(SpeedFigures& f, const std::optional<SpeedTestResult::IdleLatency>& idle) {
    if (!idle) return;
    f.ping = idle->ms;
    f.pingMean = idle->meanMs;
    f.pingServer = idle->server;
    f.pingSamples = idle->samples;
    f.jitter = idle->jitterMs;
}

std::optional<double> retransmit(const std::optional<SpeedTestResult::Transfer>& transfer) {
    if (!transfer || !transfer->tcp) return std::nullopt;
    return transfer->tcp->retransmitPercent();
}

}  // namespace

SpeedFigures::SpeedFigures(const LiveSpeedState& live, SpeedTestKind kind, const std::optional<NetworkContext>& context)
    : kind(kind) {
    const auto phase = live.phase;
    auto transferFigures = [&](SpeedDirection direction, const std::optional<SpeedTestResult::Transfer>& transfer,
                               std::optional<double>& speed, std::optional<std::uint64_t>& bytes,
                               std::optional<std::int64_t>& connections, std::optional<double>& loaded) {
        const auto ownPhase = direction == SpeedDirection::download ? SpeedPhase::download : SpeedPhase::upload;
        if (transfer) {
            speed = transfer->mbps;
            bytes = transfer->bytes;
            connections = transfer->connections;
            // The mean under load, as the bufferbloat grade and card use it.
            loaded = transfer->loadedLatencyMeanMs;
            return;
        }
        speed = liveValue(live.liveMbps, direction);
        loaded = liveValue(live.liveLoadedLatencyMs, direction);
        if (phase == ownPhase) {
            bytes = live.phaseBytes;
            connections = live.connections;
        }
    };
    downloadTransfer = live.download;
    uploadTransfer = live.upload;
    transferFigures(SpeedDirection::download, live.download, download, downloadBytes, downloadConnections,
                    loadedDownload);
    transferFigures(SpeedDirection::upload, live.upload, upload, uploadBytes, uploadConnections, loadedUpload);

    if (live.idle) {
        takeIdle(*this, live.idle);
    } else if (phase == SpeedPhase::latency) {
        ping = live.liveLatencyMs;
        pingSamples = live.liveLatencySamples;
    }

    if (live.idle) {
        const auto loadedMean = larger(live.download ? live.download->loadedLatencyMeanMs : std::nullopt,
                                       live.upload ? live.upload->loadedLatencyMeanMs : std::nullopt);
        if (loadedMean) {
            const double baseline = live.idle->meanMs.value_or(live.idle->ms);
            increase = std::max(0.0, *loadedMean - baseline);
            bufferbloat = BufferbloatGrade::fromIncrease(*increase);
        }
    }

    if (context) {
        interfaceKind = context->kind;
        if (context->kind != InterfaceKind::wifi) linkBitsPerSecond = context->linkSpeedBitsPerSecond;
    }
    bool probeOnWifi = false;
    if (live.probe) {
        if (auto facing = live.probe->facingInterface()) {
            if (facing->kind == ProbeKind::wifi) {
                probeOnWifi = true;
                linkBitsPerSecond = std::nullopt;
            } else if (auto probeLink = facing->linkBitsPerSecond()) {
                linkBitsPerSecond = linkBitsPerSecond ? std::min(*linkBitsPerSecond, *probeLink) : *probeLink;
            }
        }
    }

    isProbe = live.probe.has_value();
    loadedSource = isProbe ? Source::udpEcho : Source::http;
    activePhase = phase;
    retransmitDownload = retransmit(live.download);
    retransmitUpload = retransmit(live.upload);
    retransmitWired = !((context && context->kind == InterfaceKind::wifi) || probeOnWifi);

    udpUpload = live.udpUpload;
    udpDownload = live.udpDownload;
    if (phase == SpeedPhase::udp) {
        udpLiveDirection = live.udpDirection;
        udpLiveJitter = live.udpLiveJitterMs;
        udpLiveLoss = live.udpLiveLossPercent;
    }
    udpEnabled = true;
}

SpeedFigures::SpeedFigures(const SpeedTestResult& r) : kind(r.kind()) {
    downloadTransfer = r.download;
    uploadTransfer = r.upload;
    if (r.download) {
        download = r.download->mbps;
        downloadBytes = r.download->bytes;
        downloadConnections = r.download->connections;
    }
    if (r.upload) {
        upload = r.upload->mbps;
        uploadBytes = r.upload->bytes;
        uploadConnections = r.upload->connections;
    }
    takeIdle(*this, r.idle);

    loadedSource = r.loadedLatencySource();
    const auto means = r.loadedLatencyMeans();
    loadedDownload = means.download;
    loadedUpload = means.upload;
    increase = r.loadedLatencyIncreaseMs();
    if (increase) bufferbloat = BufferbloatGrade::fromIncrease(*increase);

    loss = r.packetLossPercent();
    gatewayLoss = r.gatewayLossPercent();
    lossOnlyUnderLoad = r.lossOnlyUnderLoad();
    const auto wanted = kind == SpeedTestKind::lan ? SpeedTestResult::PacketLoss::Role::target
                                                   : SpeedTestResult::PacketLoss::Role::internet;
    auto entry = std::find_if(r.packetLoss.begin(), r.packetLoss.end(),
                              [&](const SpeedTestResult::PacketLoss& p) { return p.role == wanted; });
    if (entry != r.packetLoss.end()) {
        lossMeasured = entry->sent > 0 && entry->responded;
        lossTarget = entry->address.description();
    }

    if (r.interface.kind != InterfaceKind::wifi) linkBitsPerSecond = r.interface.linkSpeedBitsPerSecond;
    interfaceKind = r.interface.kind;

    isProbe = r.isProbe();
    if (isProbe) {
        lossMeasured = r.packetLossPercent().has_value();
        lossTarget = r.probe->address ? std::optional(r.probe->address->description()) : std::nullopt;
        linkBitsPerSecond = r.effectiveLinkBitsPerSecond();
    }

    retransmitDownload = retransmit(r.download);
    retransmitUpload = retransmit(r.upload);
    retransmitWired = r.bothSidesWired();

    udpUpload = r.udpUpload;
    udpDownload = r.udpDownload;
    udpEnabled = r.udpUpload || r.udpDownload;
}

Quality SpeedFigures::latencyQuality(double ms) const {
    return kind == SpeedTestKind::lan ? Quality::lanLatency(ms) : Quality::internetLatency(ms);
}

std::optional<Quality> SpeedFigures::speedQuality(std::optional<double> mbps) const {
    if (!mbps || !(*mbps > 0)) return std::nullopt;
    if (kind == SpeedTestKind::lan) {
        const auto share = linkShare(mbps);
        const bool credible = share && *share <= FigureText::credibleLinkShare;
        return LinkEfficiency::quality(*mbps, credible ? linkBitsPerSecond : std::nullopt, interfaceKind);
    }
    return Quality::internetSpeed(*mbps);
}

std::optional<double> SpeedFigures::linkShare(std::optional<double> mbps) const {
    if (!mbps) return std::nullopt;
    return SpeedMath::linkUtilization(*mbps, linkBitsPerSecond);
}

Quality SpeedFigures::retransmitQuality(double percent) const {
    if (percent <= 0) return Quality::excellent;
    if (percent <= (retransmitWired ? 0.1 : 1.0)) return Quality::good;
    return Quality::poor;
}

std::optional<double> SpeedFigures::udpLoss(const SpeedTestResult::UDPQuality& udp) {
    if (udp.sent < 1) return std::nullopt;
    const auto lost = udp.lost < 1 ? 0 : udp.lost;
    return static_cast<double>(lost) / static_cast<double>(udp.sent) * 100;
}

}  // namespace kestrava
