#include <algorithm>
#include <cmath>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "SpeedTest/Engine/Measurement/FixedDurationPolicy.hpp"
#include "SpeedTest/Engine/Measurement/StopSleep.hpp"
#include "SpeedTest/Engine/Measurement/Timeline.hpp"
#include "SpeedTest/Probe/Engine/ProbeEngineSupport.hpp"
#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"
#include "SpeedTest/Probe/Planes/LocalTCPPlane.hpp"
#include "SpeedTest/Probe/Planes/RemoteTCPPlane.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava {

using namespace probeengine;

std::optional<KVTPIncoming> ProbeSpeedEngine::pollControl(KVTPControl& control) {
    try {
        return control.poll();
    } catch (const ProbeCancelled&) {
        throw ProbeFailure::closed();
    }
}

SpeedTestResult::Transfer ProbeSpeedEngine::tcpPhase(SpeedDirection direction,
                                                     const std::shared_ptr<KVTPControl>& control,
                                                     const KVTPSession& session,
                                                     const std::shared_ptr<EchoProber>& echo, UptimeInstant testStart,
                                                     const SpeedEventSink& events, std::stop_token stop) const {
    const auto& c = configuration_;
    const int streams = static_cast<int>(KVTP::Limits::streams.clamp(c.streams));
    const double duration = KVTP::Limits::tcpDuration.clamp(std::isnan(c.duration) ? 1.0 : c.duration);
    const bool download = direction == SpeedDirection::download;
    const auto echoPhase = download ? EchoProber::Phase::download : EchoProber::Phase::upload;

    control->send(
        KVTPOutgoing::TCP{download ? KVTPOutgoing::TCPTestDirection::download : KVTPOutgoing::TCPTestDirection::upload,
                          streams, duration});
    awaitMessage<KVTPIncoming::Ready>(*control, c.messageTimeout, "confirmação do teste TCP (ready)", stop);

    std::shared_ptr<TCPPlane> plane;
    if (control->isRelaying())
        plane = RemoteTCPPlane::open(control, direction, streams, stop);
    else
        plane = LocalTCPPlane::open(host_, c.port, boundIndex(), c.connectTimeout, direction, streams, session, stop);

    try {
        if (download) plane->startReceiving();
        awaitMessage<KVTPIncoming::Started>(*control, c.messageTimeout + 3, "início do teste TCP (started)", stop);

        const UptimeInstant phaseStart = UptimeClock::now();
        if (!download) plane->startSending();
        FixedDurationPolicy policy(duration, streams, 1.0);
        const UptimeInstant resultDeadline = phaseStart + waitOf(duration + c.resultTimeout);
        std::optional<KVTPIncoming::TCPResult> result;
        bool stopSent = false;
        UptimeInstant stopSentAt{};
        UptimeInstant lastChange = phaseStart;
        std::uint64_t lastBytes = 0, lastProbeBytes = 0;
        std::vector<Timeline::Point> points;
        std::vector<double> cpuSamples;
        ThroughputTick probeTick;  // the upload's figures, from the probe's counts

        while (!result) {
            sleepTick(c.tick, stop);
            const UptimeInstant now = UptimeClock::now();
            const double phaseElapsed = secondsOf(now - phaseStart);
            const double testElapsed = secondsOf(now - testStart);
            EchoProber::Mean latency = echo ? echo->mean(echoPhase) : EchoProber::Mean{};

            while (auto message = pollControl(*control)) {
                if (auto* progress = message->get<KVTPIncoming::Progress>()) {
                    if (progress->cpu && std::isfinite(*progress->cpu)) {
                        cpuSamples.push_back(*progress->cpu);
                        events.yield(SpeedEvent::probeCPU(*progress->cpu));
                    }
                    if (!download && progress->rxBytes) {
                        const double t = progress->t.value_or(phaseElapsed);
                        const std::uint64_t rx = *progress->rxBytes;
                        probeTick = policy.tick(t, rx);
                        if (probeTick.windowMbps > 0 || !points.empty()) points.push_back({t, probeTick.windowMbps});
                        events.yield(SpeedEvent::progress(
                            SpeedProgress{SpeedPhase::upload, testElapsed, t, probeTick.mbps, probeTick.windowMbps, rx,
                                          streams, latency.ms, static_cast<int>(latency.count)}));
                        if (rx != lastProbeBytes) lastChange = now;
                        lastProbeBytes = rx;
                    }
                } else if (auto* r = message->get<KVTPIncoming::TCPResult>()) {
                    result = *r;
                } else {
                    KVTPControl::throwIfFailure(*message);
                }
            }

            const std::uint64_t bytes = plane->bytes();
            if (bytes != lastBytes) lastChange = now;
            lastBytes = bytes;

            if (!download) {
                plane->sampleSender(false);
            } else {
                const ThroughputTick tick = policy.tick(phaseElapsed, bytes);
                if (tick.windowMbps > 0 || !points.empty()) points.push_back({phaseElapsed, tick.windowMbps});
                events.yield(SpeedEvent::progress(SpeedProgress{SpeedPhase::download, testElapsed, phaseElapsed,
                                                                tick.mbps, tick.windowMbps, bytes, streams, latency.ms,
                                                                static_cast<int>(latency.count)}));
            }
            if (result) break;

            if (secondsOf(now - lastChange) > c.stallTimeout && !plane->finishedAll()) {
                control->sendQuietly(KVTPOutgoing::Stop{});
                if (auto error = plane->firstError()) throw *error;
                throw ProbeFailure::stalled(static_cast<std::int64_t>(c.stallTimeout));
            }
            if (now > resultDeadline) {
                if (!stopSent) {
                    control->sendQuietly(KVTPOutgoing::Stop{});
                    stopSent = true;
                    stopSentAt = now;
                } else if (now - stopSentAt > lateResultGrace) {
                    throw ProbeFailure::noResponse("resultado do teste TCP");
                }
            }
        }

        if (!download) plane->sampleSender(true);
        plane->settle();
        const std::uint64_t planeBytes = plane->bytes();
        const std::optional<double> receivedSeconds = plane->downloadSeconds(nanosecondsOf(phaseStart));
        const SpeedTestResult::TCPStats senderStats = plane->senderStats();
        plane->cleanup();

        const auto& r = *result;
        std::uint64_t bytes = 0;
        double secs = 0;
        if (download) {
            bytes = planeBytes;
            secs = receivedSeconds ? *receivedSeconds : r.seconds.value_or(0);
        } else {
            bytes = r.rxBytes.value_or(planeBytes);
            secs = r.seconds.value_or(0);
        }
        ThroughputFinal final = policy.final(secs, bytes);
        if (!(final.mbps > 0) && bytes > 0 && secs > 0) final = {static_cast<double>(bytes) * 8 / secs / 1e6, secs};

        SpeedTestResult::Transfer transfer;
        transfer.mbps = final.mbps;
        transfer.bytes = bytes;
        transfer.seconds = secs;
        transfer.measuredSeconds = final.measuredSeconds;
        transfer.connections = streams;
        if (download) {
            SpeedTestResult::TCPStats tcp;
            tcp.source = SpeedTestResult::Side::probe;
            if (r.retransmits) {
                tcp.retransmitPackets = r.retransmits->packets;
                tcp.retransmitBytes = r.retransmits->bytes;
            }
            tcp.sentBytes = r.txBytes;
            if (r.rtt) {
                tcp.rttMinMs = r.rtt->minMs;
                tcp.rttAvgMs = r.rtt->avgMs;
            }
            transfer.tcp = tcp;
        } else {
            transfer.tcp = senderStats;
        }
        std::optional<double> cpuAvg = r.cpu ? r.cpu->avg : std::nullopt;
        std::optional<double> cpuMax = r.cpu ? r.cpu->max : std::nullopt;
        if (!cpuAvg && !cpuSamples.empty()) {
            double sum = 0;
            for (double v : cpuSamples) sum += v;
            cpuAvg = sum / static_cast<double>(cpuSamples.size());
        }
        if (!cpuMax && !cpuSamples.empty()) cpuMax = *std::max_element(cpuSamples.begin(), cpuSamples.end());
        if (cpuAvg || cpuMax) transfer.probeCPU = SpeedTestResult::CPUUsage{cpuAvg, cpuMax};
        if (echo) {
            const auto mean = echo->mean(echoPhase);
            transfer.loadedLatencyMs = mean.ms;
            transfer.loadedLatencyMeanMs = mean.ms;
            transfer.loadedLatencySamples = mean.count;
        }
        const double span = std::max(secs, points.empty() ? 0.0 : points.back().seconds);
        const auto reduced = Timeline::downsample(points, span, 80);
        if (!reduced.values.empty()) {
            transfer.timeline = reduced.values;
            transfer.timelineInterval = reduced.interval;
        }
        return transfer;
    } catch (...) {
        if (isCancellation(std::current_exception())) control->sendQuietly(KVTPOutgoing::Stop{});
        plane->cleanup();
        throw;
    }
}

}  // namespace kestrava
