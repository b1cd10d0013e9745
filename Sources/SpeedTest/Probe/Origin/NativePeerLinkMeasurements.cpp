// The measurements an origin runs towards its target on the client's requests,
// and what every tick reports of them.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "SpeedTest/Probe/Origin/NativePeerLink.hpp"
#include "SpeedTest/Probe/Origin/PeerOriginLimits.hpp"
#include "SpeedTest/Probe/Origin/PeerRequestFields.hpp"
#include "SpeedTest/Probe/Origin/PeerSentence.hpp"
#include "SpeedTest/Probe/Planes/UDPPacingPlan.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/PeerLoadJSON.hpp"

namespace kestrava {
using detail::PeerOriginLimits;

using nlohmann::json;

namespace {

void putFinite(json& object, const char* key, std::optional<double> value) {
    if (value && std::isfinite(*value)) object[key] = *value;
}

}  // namespace

std::optional<KVTPSession> NativePeerLink::sessionOrRefuse() {
    std::optional<KVTPSession> session;
    {
        std::lock_guard lock(stateMutex_);
        session = state_.session;
    }
    if (!session) error("Sem a apresentação do destino (welcome) ainda.");
    return session;
}

std::optional<std::uint16_t> NativePeerLink::targetPortOrRefuse(const json& request, const std::string& type) {
    const auto wanted = PeerRequestFields::integer(request, "port");
    if (!wanted || *wanted == port_) return port_;
    // The origin sends only to the target probe's own service, never to
    // another port of that computer.
    error(type + ": a origem só manda UDP para a porta " + std::to_string(port_) + " do Probe de destino.");
    return std::nullopt;
}

// ---------------------------------------------------------------- TCP

void NativePeerLink::startTCP(const json& request) {
    const auto direction = request.find("direction");
    SpeedDirection wanted;
    if (direction != request.end() && *direction == "download")
        wanted = SpeedDirection::download;
    else if (direction != request.end() && *direction == "upload")
        wanted = SpeedDirection::upload;
    else
        return error("peerTcp: direction deve ser download ou upload.");
    const std::int64_t streams = std::clamp<std::int64_t>(PeerRequestFields::integer(request, "streams").value_or(1),
                                                          KVTP::Limits::streams.lower, KVTP::Limits::streams.upper);
    const auto session = sessionOrRefuse();
    if (!session) return;
    bool busy = false;
    {
        std::lock_guard lock(stateMutex_);
        if (state_.closed) return;
        busy = state_.tcpOpening;
        if (!busy) {
            state_.tcpOpening = true;
            state_.startedWhileOpening.reset();
        }
    }
    // One opening at a time, so that a client cannot pile up connecting streams.
    if (busy) return error("A origem ainda está abrindo as conexões de dados do pedido anterior.");
    background([wanted, streams, session = *session](const std::shared_ptr<NativePeerLink>& self) {
        std::shared_ptr<LocalTCPPlane> plane;
        try {
            plane = LocalTCPPlane::open(self->host_, self->port_, std::nullopt, PeerOriginLimits::connectTimeout,
                                        wanted, static_cast<int>(streams), session, self->closing_->token());
        } catch (const std::exception& failure) {
            {
                std::lock_guard lock(self->stateMutex_);
                self->state_.tcpOpening = false;
                self->state_.startedWhileOpening.reset();
                if (self->state_.closed) return;
            }
            self->error("A origem não abriu as conexões de dados com " + self->host_.description() + ": " +
                        endSentence(failure.what()));
            return;
        }
        if (wanted == SpeedDirection::download) plane->startReceiving();
        std::optional<TCPRun> previous;
        bool closed = false;
        bool sendNow = false;
        {
            std::lock_guard lock(self->stateMutex_);
            self->state_.tcpOpening = false;
            closed = self->state_.closed;
            if (!closed) {
                previous.swap(self->state_.tcp);
                TCPRun run{plane, wanted, streams, self->state_.startedWhileOpening};
                sendNow = wanted == SpeedDirection::upload && run.startedAt.has_value();
                self->state_.tcp = std::move(run);
            }
            self->state_.startedWhileOpening.reset();
        }
        if (closed) {
            plane->cleanup();
            return;
        }
        if (sendNow) plane->startSending();
        if (previous) previous->plane->cleanup();
        self->emitObject(json{{"type", "peerTcpOpen"}});
    });
}

void NativePeerLink::stopTCP() {
    std::optional<TCPRun> run;
    {
        std::lock_guard lock(stateMutex_);
        run.swap(state_.tcp);
    }
    if (run) background([plane = run->plane](const std::shared_ptr<NativePeerLink>&) { plane->cleanup(); });
}

// ---------------------------------------------------------------- UDP

void NativePeerLink::startUDPSend(const json& request) {
    UDPPacingPlan plan;
    plan.rateMbps = KVTP::Limits::udpRateMbps.clamp(PeerRequestFields::real(request, "rateMbps").value_or(50));
    plan.packetSize =
        KVTP::Limits::udpPacketSize.clamp(PeerRequestFields::integer(request, "packetSize").value_or(1200));
    plan.duration = KVTP::Limits::udpDuration.clamp(PeerRequestFields::real(request, "duration").value_or(5));
    const auto port = targetPortOrRefuse(request, "peerUdpSend");
    if (!port) return;
    const auto session = sessionOrRefuse();
    if (!session) return;
    std::shared_ptr<LocalUDPSender> sender;
    try {
        sender = std::make_shared<LocalUDPSender>(host_, *port, std::nullopt, *session, plan);
        sender->start();
    } catch (const std::exception& failure) {
        return error(std::string("A origem não abriu o socket UDP: ") + endSentence(failure.what()));
    }
    std::shared_ptr<LocalUDPSender> replaced;
    bool closed = false;
    {
        std::lock_guard lock(stateMutex_);
        closed = state_.closed;
        if (!closed) {
            replaced = std::move(state_.udpSender);
            state_.udpSender = sender;
        }
    }
    // One sender at a time: a replaced one stops rather than running on unreported.
    if (closed) replaced = std::move(sender);
    if (replaced) background([replaced](const std::shared_ptr<NativePeerLink>&) { replaced->stop(); });
}

void NativePeerLink::startUDPReceive(const json& request) {
    const auto session = sessionOrRefuse();
    if (!session) return;
    const std::int64_t expected =
        std::max<std::int64_t>(0, PeerRequestFields::integer(request, "expected").value_or(0));
    std::shared_ptr<LocalUDPReceiver> receiver;
    try {
        receiver = std::make_shared<LocalUDPReceiver>(host_, std::nullopt, *session, expected);
        receiver->start();
    } catch (const std::exception& failure) {
        return error(std::string("A origem não abriu o socket UDP: ") + endSentence(failure.what()));
    }
    std::shared_ptr<LocalUDPReceiver> replaced;
    {
        std::lock_guard lock(stateMutex_);
        if (state_.closed) {
            replaced = receiver;
        } else {
            if (state_.udpReceiver) replaced = state_.udpReceiver->plane;
            state_.udpReceiver = Receiver{receiver, false, false};
        }
    }
    if (replaced) background([replaced](const std::shared_ptr<NativePeerLink>&) { replaced->abort(); });
}

void NativePeerLink::registerUDP(const json& request) {
    std::shared_ptr<LocalUDPReceiver> receiver;
    {
        std::lock_guard lock(stateMutex_);
        if (state_.udpReceiver) receiver = state_.udpReceiver->plane;
    }
    if (!receiver) return;
    const auto port = targetPortOrRefuse(request, "peerUdpRegister");
    if (!port) return;
    receiver->sendRegister(*port);
}

void NativePeerLink::finishUDPReceive() {
    std::shared_ptr<LocalUDPReceiver> receiver;
    {
        std::lock_guard lock(stateMutex_);
        if (!state_.udpReceiver || state_.udpReceiver->finishing) return;
        state_.udpReceiver->finishing = true;
        receiver = state_.udpReceiver->plane;
    }
    background([receiver](const std::shared_ptr<NativePeerLink>& self) {
        std::optional<UDPDownloadSummary> summary;
        try {
            summary = receiver->finish();
        } catch (...) {}
        {
            std::lock_guard lock(self->stateMutex_);
            if (self->state_.udpReceiver && self->state_.udpReceiver->plane == receiver)
                self->state_.udpReceiver.reset();
        }
        if (!summary) return self->error("A origem não terminou as contas do UDP recebido.");
        json reply{{"type", "peerUdpSummary"},
                   {"unique", summary->unique},
                   {"duplicates", summary->duplicates},
                   {"outOfOrder", summary->outOfOrder}};
        putFinite(reply, "jitterMs", summary->jitterMs);
        putFinite(reply, "arrivalSeconds", summary->arrivalSeconds);
        putFinite(reply, "receivedMbps", summary->receivedMbps);
        self->emitObject(reply);
    });
}

// ---------------------------------------------------------------- load

void NativePeerLink::startLoad(const json& request) {
    const std::int64_t number = PeerRequestFields::integer(request, "engine").value_or(0);
    const auto session = sessionOrRefuse();
    if (!session) return;
    bool exists = false;
    bool full = false;
    {
        std::lock_guard lock(stateMutex_);
        if (state_.closed) return;
        exists = state_.engines.contains(number);
        full = state_.engines.size() >= PeerOriginLimits::maxEngines;
    }
    if (exists) return error("O motor de carga " + std::to_string(number) + " já existe.");
    if (full)
        return error("A origem já tem " + std::to_string(PeerOriginLimits::maxEngines) +
                     " motores de carga; pare um antes de iniciar outro.");
    const auto timeout = [&](const char* key, double absent) {
        return std::clamp(PeerRequestFields::real(request, key).value_or(absent), PeerOriginLimits::minLoadTimeout,
                          PeerOriginLimits::maxLoadTimeout);
    };
    load::LoadEngineConfiguration configuration(
        host_, port_, std::nullopt, std::vector<std::uint8_t>(session->bytes.begin(), session->bytes.end()),
        std::clamp<std::int64_t>(PeerRequestFields::integer(request, "workerThreads").value_or(4), 1,
                                 PeerOriginLimits::maxEngineWorkers),
        timeout("connectTimeout", 5), timeout("acceptTimeout", 5), timeout("stallTimeout", 10));
    std::shared_ptr<load::LoadEngine> engine;
    try {
        engine = std::make_shared<load::LoadEngine>(std::move(configuration));
        engine->start();
    } catch (const std::exception& failure) {
        return error(std::string("A origem não iniciou o motor de carga: ") + endSentence(failure.what()));
    }
    bool stored = false;
    {
        std::lock_guard lock(stateMutex_);
        // Checked again: the number may have been taken meanwhile.
        if (!state_.closed && !state_.engines.contains(number) &&
            state_.engines.size() < PeerOriginLimits::maxEngines) {
            state_.engines.emplace(number, engine);
            stored = true;
        }
    }
    if (!stored) {
        background([engine](const std::shared_ptr<NativePeerLink>&) { engine->stop(); });
        return;
    }
    const load::LoadLocalCapacity capacity = load::LoadEngine::localCapacity();
    emitObject(json{{"type", "peerLoadStarted"},
                    {"engine", number},
                    {"capacity",
                     {{"fileDescriptors", capacity.fileDescriptors},
                      {"ephemeralPorts", capacity.ephemeralPorts},
                      {"maxConnections", capacity.maxConnections}}}});
}

void NativePeerLink::planLoad(const json& request) {
    const std::int64_t number = PeerRequestFields::integer(request, "engine").value_or(0);
    std::shared_ptr<load::LoadEngine> engine;
    {
        std::lock_guard lock(stateMutex_);
        if (const auto it = state_.engines.find(number); it != state_.engines.end()) engine = it->second;
    }
    if (!engine) return error("Motor de carga " + std::to_string(number) + " inexistente.");
    const auto planIt = request.find("plan");
    const auto plan = planIt == request.end() ? std::nullopt : PeerLoadJSON::planFrom(*planIt);
    if (!plan) return error("Plano de carga inválido.");
    engine->apply(*plan);
}

void NativePeerLink::snapshotLoad(const json& request) {
    const std::int64_t number = PeerRequestFields::integer(request, "engine").value_or(0);
    std::shared_ptr<load::LoadEngine> engine;
    {
        std::lock_guard lock(stateMutex_);
        if (const auto it = state_.engines.find(number); it != state_.engines.end()) engine = it->second;
    }
    if (!engine) return error("Motor de carga " + std::to_string(number) + " inexistente.");
    json reply{
        {"type", "peerLoadSnapshot"}, {"engine", number}, {"snapshot", PeerLoadJSON::snapshot(engine->snapshot())}};
    putFinite(reply, "cpu", refreshCPU());
    emitObject(reply);
}

void NativePeerLink::stopLoad(const json& request) {
    const std::int64_t number = PeerRequestFields::integer(request, "engine").value_or(0);
    std::shared_ptr<load::LoadEngine> engine;
    {
        std::lock_guard lock(stateMutex_);
        if (const auto it = state_.engines.find(number); it != state_.engines.end()) {
            engine = it->second;
            state_.engines.erase(it);
        }
    }
    if (!engine) return error("Motor de carga " + std::to_string(number) + " inexistente.");
    background([engine, number](const std::shared_ptr<NativePeerLink>& self) {
        engine->stop();
        self->emitObject(json{
            {"type", "peerLoadStopped"}, {"engine", number}, {"snapshot", PeerLoadJSON::snapshot(engine->snapshot())}});
    });
}

// ---------------------------------------------------------------- tick

void NativePeerLink::tick() {
    const std::optional<double> cpu = refreshCPU();
    std::optional<TCPRun> tcp;
    std::shared_ptr<LocalUDPSender> sender;
    std::optional<Receiver> receiver;
    {
        std::lock_guard lock(stateMutex_);
        if (state_.closed) return;
        tcp = state_.tcp;
        sender = state_.udpSender;
        receiver = state_.udpReceiver;
    }
    // A link in use is not idle, even when its echoes go by UDP alone.
    keepTargetAwake();

    if (tcp) {
        LocalTCPPlane& plane = *tcp->plane;
        const std::uint64_t bytes = plane.counter()->value();
        const std::int64_t finished = std::min<std::int64_t>(tcp->streams, plane.state()->finished.load());
        json counters{{"type", "peerCounters"},
                      {"rxBytes", tcp->direction == SpeedDirection::download ? bytes : 0},
                      {"txBytes", tcp->direction == SpeedDirection::upload ? bytes : 0},
                      {"finished", finished}};
        const UptimeInstant lastByte = instantFromNanoseconds(plane.state()->lastByteAt.load());
        if (tcp->startedAt && lastByte > *tcp->startedAt) counters["rxSeconds"] = secondsOf(lastByte - *tcp->startedAt);
        putFinite(counters, "cpu", cpu);
        if (tcp->direction == SpeedDirection::upload) {
            plane.sampleSender(finished >= tcp->streams);
            const speedresult::TCPStats stats = plane.senderStats();
            json figures{{"txBytes", bytes}};
            if (stats.retransmitPackets) figures["retransmitPackets"] = *stats.retransmitPackets;
            if (stats.retransmitBytes) figures["retransmitBytes"] = *stats.retransmitBytes;
            putFinite(figures, "srttMs", stats.rttAvgMs);
            putFinite(figures, "rttMs", stats.rttMinMs);
            counters["tcp"] = figures;
        }
        emitObject(counters);
        if (finished >= tcp->streams) {
            bool taken = false;
            {
                std::lock_guard lock(stateMutex_);
                if (state_.tcp && state_.tcp->plane == tcp->plane) {
                    state_.tcp.reset();
                    taken = true;
                }
            }
            if (taken) background([plane = tcp->plane](const std::shared_ptr<NativePeerLink>&) { plane->cleanup(); });
        }
    }

    if (sender) {
        emitObject(json{{"type", "peerUdpProgress"},
                        {"bytes", sender->live().bytes.load()},
                        {"packets", sender->live().packets.load()}});
        if (!sender->isRunning()) {
            const auto outcome = sender->outcome();
            emitObject(json{{"type", "peerUdpSent"},
                            {"sent", outcome ? outcome->sent : 0},
                            {"refused", outcome ? outcome->refused : false}});
            bool taken = false;
            {
                std::lock_guard lock(stateMutex_);
                if (state_.udpSender == sender) {
                    state_.udpSender.reset();
                    taken = true;
                }
            }
            if (taken) background([sender](const std::shared_ptr<NativePeerLink>&) { sender->stop(); });
        }
    }

    if (receiver && !receiver->finishing) {
        LocalUDPReceiver& plane = *receiver->plane;
        if (plane.isRegistered() && !receiver->registeredReported) {
            {
                std::lock_guard lock(stateMutex_);
                if (state_.udpReceiver && state_.udpReceiver->plane == receiver->plane)
                    state_.udpReceiver->registeredReported = true;
            }
            emitObject(json{{"type", "peerUdpRegistered"}});
        }
        json live{{"type", "peerUdpLive"},
                  {"bytes", plane.receiver().live().bytes.load()},
                  {"packets", plane.receiver().live().packets.load()}};
        plane.receiver().withStats([&](const UDPReceiveStats& stats) {
            live["unique"] = stats.unique;
            if (stats.maxSeq) live["maxSeq"] = *stats.maxSeq;
            if (stats.jitterSamples >= 1 && std::isfinite(stats.jitterNs)) live["jitterMs"] = stats.jitterNs / 1e6;
            return 0;
        });
        emitObject(live);
    }
}

}  // namespace kestrava
