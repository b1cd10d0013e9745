#include "SpeedTest/Model/Live/LiveSpeedState.hpp"

#include "SpeedTest/Model/Live/SpeedErrorText.hpp"

#include <algorithm>
#include <type_traits>

namespace kestrava {

namespace {

std::optional<SpeedDirection> transferDirection(SpeedPhase phase) {
    if (phase == SpeedPhase::download) return SpeedDirection::download;
    if (phase == SpeedPhase::upload) return SpeedDirection::upload;
    return std::nullopt;
}

}  // namespace

bool LiveSpeedState::isTransferring() const noexcept {
    return phase == SpeedPhase::download || phase == SpeedPhase::upload;
}

std::optional<SpeedDirection> LiveSpeedState::currentDirection() const noexcept {
    return phase ? transferDirection(*phase) : std::nullopt;
}

void LiveSpeedState::appendPoint(double seconds, double mbps, SpeedDirection direction) {
    // Ids keep counting past the cap so that they stay distinct within the curve.
    points.push_back(ThroughputPoint{nextPointId_++, seconds, mbps, direction});
    if (points.size() > maxPoints) points.erase(points.begin(), points.end() - maxPoints);
}

bool LiveSpeedState::finished(SpeedPhase left) const noexcept {
    // A phase is ticked only for what it measured: an upload that failed
    // ("Upload não medido") or a UDP test with no result stays open.
    switch (left) {
    case SpeedPhase::latency: return idle.has_value();
    case SpeedPhase::download: return download.has_value();
    case SpeedPhase::upload: return upload.has_value();
    case SpeedPhase::udp: return udpUpload.has_value() || udpDownload.has_value();
    default: return true;
    }
}

void LiveSpeedState::apply(const SpeedEvent& event) {
    std::visit(
        [this](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, SpeedEvent::Status>) {
                status = e.text;
            } else if constexpr (std::is_same_v<T, SpeedEvent::PhaseChange>) {
                if (phase && *phase != e.phase && finished(*phase)) completed.insert(*phase);
                phase = e.phase;
                if (auto d = transferDirection(e.phase)) {
                    gaugeDirection = *d;
                    gaugeMbps = 0;
                    connections = 0;
                    phaseBytes = 0;
                } else if (e.phase == SpeedPhase::done) {
                    completed.insert(SpeedPhase::done);
                }
            } else if constexpr (std::is_same_v<T, SpeedProgress>) {
                elapsed = e.testElapsed;
                connections = e.connections;
                phaseBytes = e.bytes;
                if (auto d = transferDirection(e.phase)) {
                    gaugeMbps = e.mbps;
                    liveMbps[*d] = e.mbps;
                    if (e.latencyMs) liveLoadedLatencyMs[*d] = *e.latencyMs;
                    // A zero reading continues a running curve but never starts one.
                    if (e.windowMbps > 0 || (!points.empty() && points.back().direction == *d))
                        appendPoint(e.testElapsed, e.windowMbps, *d);
                } else if (e.phase == SpeedPhase::latency) {
                    liveLatencyMs = e.latencyMs;
                    liveLatencySamples = e.latencySamples;
                }
            } else if constexpr (std::is_same_v<T, SpeedTestResult::IdleLatency>) {
                idle = e;
                liveLatencyMs = e.ms;
            } else if constexpr (std::is_same_v<T, SpeedEvent::TransferDone>) {
                (e.direction == SpeedDirection::download ? download : upload) = e.transfer;
                liveMbps[e.direction] = e.transfer.mbps;
                gaugeMbps = e.transfer.mbps;
                if (e.transfer.loadedLatencyMs) liveLoadedLatencyMs[e.direction] = *e.transfer.loadedLatencyMs;
            } else if constexpr (std::is_same_v<T, SpeedTestResult::InternetInfo>) {
                internet = e;
            } else if constexpr (std::is_same_v<T, SpeedTestResult::LANInfo>) {
                lan = e;
            } else if constexpr (std::is_same_v<T, SpeedEvent::Warning>) {
                auto text = SpeedErrorText::continued(e.text);
                if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.push_back(text);
            } else if constexpr (std::is_same_v<T, SpeedTestResult::ProbeInfo>) {
                probe = e;
            } else if constexpr (std::is_same_v<T, SpeedEvent::ProbeCPU>) {
                probeCPU = e.percent;
                probeCPUPeak = probeCPUPeak ? std::max(*probeCPUPeak, e.percent) : e.percent;
            } else if constexpr (std::is_same_v<T, UDPLiveProgress>) {
                if (udpDirection != e.direction) {
                    udpDirection = e.direction;
                    udpLiveJitterMs.reset();
                    udpLiveLossPercent.reset();
                }
                udpMbps = e.mbps;
                udpPackets = e.packets;
                if (e.jitterMs) udpLiveJitterMs = e.jitterMs;
                if (e.lossPercent) udpLiveLossPercent = e.lossPercent;
            } else if constexpr (std::is_same_v<T, SpeedTestResult::UDPQuality>) {
                (e.direction == SpeedDirection::upload ? udpUpload : udpDownload) = e;
                if (e.mbps) udpMbps = *e.mbps;
                udpLiveJitterMs = e.jitterMs;
                if (e.sent > 0)
                    udpLiveLossPercent =
                        static_cast<double>(std::max<std::int64_t>(e.lost, 0)) / static_cast<double>(e.sent) * 100.0;
                else
                    udpLiveLossPercent.reset();
            } else if constexpr (std::is_same_v<T, ProbeDiagnosis>) {
                if (std::find(diagnoses.begin(), diagnoses.end(), e) == diagnoses.end()) diagnoses.push_back(e);
            }
        },
        event.value());
}

std::vector<ThroughputPoint> ThroughputPoint::points(const SpeedTestResult& result) {
    std::vector<ThroughputPoint> out;
    double offset = 0;
    int id = 0;
    for (const SpeedDirection direction : allSpeedDirections) {
        const auto& transfer = direction == SpeedDirection::download ? result.download : result.upload;
        if (!transfer || !transfer->timeline || !transfer->timelineInterval || !(*transfer->timelineInterval > 0))
            continue;
        const double s = *transfer->timelineInterval;
        const auto& values = *transfer->timeline;
        for (std::size_t i = 0; i < values.size(); ++i)
            out.push_back(ThroughputPoint{id++, (static_cast<double>(i) + 0.5) * s + offset, values[i], direction});
        offset += s * static_cast<double>(values.size()) + 0.5;
    }
    return out;
}

}  // namespace kestrava
