#include <algorithm>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "SpeedTest/Probe/Engine/ProbeEngineSupport.hpp"
#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"
#include "SpeedTest/Probe/Planes/LocalUDPReceiver.hpp"
#include "SpeedTest/Probe/Planes/LocalUDPSender.hpp"
#include "SpeedTest/Probe/Planes/RemoteUDPReceiver.hpp"
#include "SpeedTest/Probe/Planes/RemoteUDPSender.hpp"
#include "SpeedTest/Probe/Planes/UDPPacingPlan.hpp"

namespace kestrava {

using namespace probeengine;

namespace {

ProbeFailure udpBlocked(const std::optional<std::string>& osName, std::uint16_t port) {
    return ProbeFailure::udpBlocked(ProbeFirewallAdvice::sentence(ProbeFirewallAdvice::Port::udp, osName, port));
}

double rateOver(std::uint64_t bytes, std::uint64_t lastBytes, UptimeInstant now, UptimeInstant lastTime) {
    const double dt = secondsOf(now - lastTime);
    if (!(dt > 0)) return 0;
    return static_cast<double>(bytes - std::min(bytes, lastBytes)) * 8 / dt / 1e6;
}

}  // namespace

SpeedTestResult::UDPQuality ProbeSpeedEngine::udpUpload(const ProbeUDPSettings& settings,
                                                        const std::shared_ptr<KVTPControl>& control,
                                                        const KVTPSession& session,
                                                        const std::optional<std::string>& osName,
                                                        const SpeedEventSink& events, std::stop_token stop) const {
    const auto& c = configuration_;
    control->send(KVTPOutgoing::UDP{SpeedDirection::upload, settings.rateMbps, settings.packetSize, settings.duration});
    const auto ready =
        awaitMessage<KVTPIncoming::Ready>(*control, c.messageTimeout, "confirmação do teste UDP (ready)", stop);
    const std::uint16_t target = ready.udpPort.value_or(c.port);
    const UDPPacingPlan plan{settings.rateMbps, settings.packetSize, settings.duration};

    std::shared_ptr<UDPSenderPlane> sender;
    if (control->isRelaying())
        sender = std::make_shared<RemoteUDPSender>(control, target, plan);
    else
        sender = std::make_shared<LocalUDPSender>(host_, target, boundIndex(), session, plan);
    sender->start();

    try {
        const UptimeInstant sendDeadline = UptimeClock::now() + waitOf(settings.duration + udpSendGraceSeconds);
        UptimeInstant lastTime = UptimeClock::now();
        std::uint64_t lastBytes = 0;
        while (sender->isRunning()) {
            sleepTick(c.tick, stop);
            if (auto message = pollControl(*control)) KVTPControl::throwIfFailure(*message);
            const UptimeInstant now = UptimeClock::now();
            if (now > sendDeadline) throw ProbeFailure::noResponse("fim do envio UDP");
            const std::uint64_t bytes = sender->live().bytes.load();
            events.yield(SpeedEvent::udpProgress(
                UDPLiveProgress{SpeedDirection::upload, rateOver(bytes, lastBytes, now, lastTime),
                                sender->live().packets.load(), std::nullopt, std::nullopt}));
            lastTime = now;
            lastBytes = bytes;
        }
    } catch (...) {
        sender->stop();
        if (isCancellation(std::current_exception())) control->sendQuietly(KVTPOutgoing::Stop{});
        throw;
    }
    sender->stop();

    const auto outcome = sender->outcome();
    if (!outcome) throw ProbeFailure::socket("O envio UDP não terminou.");
    if (outcome->refused) throw udpBlocked(osName, c.port);
    control->send(KVTPOutgoing::UdpDone{outcome->sent});
    const auto r = awaitMessage<KVTPIncoming::UDPResult>(*control, c.messageTimeout, "resultado do teste UDP", stop);

    SpeedTestResult::UDPQuality quality;
    quality.direction = SpeedDirection::upload;
    quality.measuredBy = SpeedTestResult::Side::probe;
    quality.requestedMbps = settings.rateMbps;
    quality.packetSize = settings.packetSize;
    quality.duration = settings.duration;
    quality.sent = r.sent.value_or(outcome->sent);
    quality.received = r.received.value_or(0);
    quality.lost = r.lost.value_or(std::max<std::int64_t>(quality.sent - quality.received, 0));
    quality.duplicates = r.duplicates.value_or(0);
    quality.outOfOrder = r.outOfOrder.value_or(0);
    quality.jitterMs = r.jitterMs;
    quality.seconds = r.seconds;
    quality.mbps = r.mbps;
    return quality;
}

SpeedTestResult::UDPQuality ProbeSpeedEngine::udpDownload(const ProbeUDPSettings& settings,
                                                          const std::shared_ptr<KVTPControl>& control,
                                                          const KVTPSession& session,
                                                          const std::optional<std::string>& osName,
                                                          const SpeedEventSink& events, std::stop_token stop) const {
    const auto& c = configuration_;
    const std::int64_t expected =
        UDPPacingPlan{settings.rateMbps, settings.packetSize, settings.duration}.packetCount();
    std::shared_ptr<UDPReceiverPlane> receiver;
    if (control->isRelaying())
        receiver = std::make_shared<RemoteUDPReceiver>(control, settings.packetSize, expected);
    else
        receiver = std::make_shared<LocalUDPReceiver>(host_, boundIndex(), session, expected);
    receiver->start();

    std::optional<std::int64_t> probeSent;
    UDPDownloadSummary summary;
    try {
        control->send(
            KVTPOutgoing::UDP{SpeedDirection::download, settings.rateMbps, settings.packetSize, settings.duration});

        std::optional<std::uint16_t> readyPort;
        auto drain = [&] {
            while (auto message = pollControl(*control)) {
                if (auto* ready = message->get<KVTPIncoming::Ready>())
                    readyPort = ready->udpPort.value_or(c.port);
                else if (auto* done = message->get<KVTPIncoming::UdpDone>())
                    probeSent = done->sent;
                else
                    KVTPControl::throwIfFailure(*message);
            }
        };

        const UptimeInstant registrationDeadline = UptimeClock::now() + waitOf(udpRegistrationSeconds);
        if (!receiver->isRegistered()) {
            receiver->sendRegister(c.port);
            sleepTick(std::chrono::milliseconds(200), stop);
            for (;;) {
                drain();
                if (receiver->isRegistered()) break;
                if (UptimeClock::now() > registrationDeadline) throw udpBlocked(osName, c.port);
                if (!readyPort) {
                    receiver->sendRegister(c.port);
                } else {
                    receiver->sendRegister(*readyPort);
                    if (*readyPort != c.port) receiver->sendRegister(c.port);
                }
                sleepTick(std::chrono::milliseconds(200), stop);
            }
        }
        if (!readyPort && !probeSent)
            awaitMessage<KVTPIncoming::Ready>(*control, c.messageTimeout, "confirmação do teste UDP (ready)", stop);

        const UptimeInstant receiveDeadline = UptimeClock::now() + waitOf(settings.duration + udpReceiveGraceSeconds);
        if (!probeSent) {
            UptimeInstant lastTime = UptimeClock::now();
            std::uint64_t lastBytes = 0;
            for (;;) {
                sleepTick(c.tick, stop);
                drain();
                const UptimeInstant now = UptimeClock::now();
                const std::uint64_t bytes = receiver->liveBytes();
                const auto live = receiver->liveSummary();
                std::optional<double> loss;
                if (live.maxSeq) {
                    const double span = static_cast<double>(*live.maxSeq) + 1;
                    loss = std::max(span - static_cast<double>(live.unique), 0.0) / span * 100;
                }
                events.yield(SpeedEvent::udpProgress(UDPLiveProgress{SpeedDirection::download,
                                                                     rateOver(bytes, lastBytes, now, lastTime),
                                                                     live.unique, loss, live.jitterMs}));
                // A result that has arrived counts, even on the deadline's tick.
                if (probeSent) break;
                if (now > receiveDeadline) throw ProbeFailure::noResponse("fim do teste UDP (udpDone)");
                lastTime = now;
                lastBytes = bytes;
            }
        }
        summary = receiver->finish(stop);
        if (stop.stop_requested()) throw ProbeCancelled();
    } catch (...) {
        receiver->abort();
        if (isCancellation(std::current_exception())) control->sendQuietly(KVTPOutgoing::Stop{});
        throw;
    }

    SpeedTestResult::UDPQuality quality;
    quality.direction = SpeedDirection::download;
    quality.measuredBy = control->isRelaying() ? SpeedTestResult::Side::origin : SpeedTestResult::Side::mac;
    quality.requestedMbps = settings.rateMbps;
    quality.packetSize = settings.packetSize;
    quality.duration = settings.duration;
    quality.sent = *probeSent;
    quality.received = summary.unique;
    quality.lost = std::max<std::int64_t>(quality.sent - quality.received, 0);
    quality.duplicates = summary.duplicates;
    quality.outOfOrder = summary.outOfOrder;
    quality.jitterMs = summary.jitterMs;
    quality.seconds = summary.arrivalSeconds;
    quality.mbps = summary.receivedMbps;
    return quality;
}

}  // namespace kestrava
