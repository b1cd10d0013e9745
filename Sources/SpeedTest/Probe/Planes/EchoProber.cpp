#include "SpeedTest/Probe/Planes/EchoProber.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/SocketCalls.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/KVTPDatagrams.hpp"
#include "SpeedTest/Statistics/SpeedMath.hpp"

namespace kestrava {

namespace {

EchoProber::Phase phaseOf(std::uint8_t raw) {
    if (raw == 1) return EchoProber::Phase::download;
    if (raw == 2) return EchoProber::Phase::upload;
    return EchoProber::Phase::idle;
}

}  // namespace

std::shared_ptr<EchoProber> EchoProber::direct(IPv4Address host, std::uint16_t port,
                                               std::optional<std::uint32_t> interfaceIndex) {
    auto socket = DatagramSocket::open(interfaceIndex);
    setSocketTimeout(socket->fd(), SO_RCVTIMEO, 0.1);
    std::shared_ptr<EchoProber> prober(new EchoProber(host, port));
    prober->socket_ = std::move(socket);
    return prober;
}

std::shared_ptr<EchoProber> EchoProber::relayed(std::shared_ptr<KVTPControl> origin, IPv4Address target,
                                                std::uint16_t port, std::int64_t size) {
    std::shared_ptr<EchoProber> prober(new EchoProber(target, port));
    prober->peer_ = std::move(origin);
    prober->peerSize_ = size;
    return prober;
}

EchoProber::~EchoProber() { close(); }

EchoProber::Phase EchoProber::phase() const noexcept { return phaseOf(currentPhase_.load()); }

void EchoProber::start() {
    std::call_once(started_, [this] {
        if (peer_) {
            std::weak_ptr<EchoProber> weak = weak_from_this();
            const std::int64_t id = peer_->hub().subscribe([weak](const KVTPIncoming& message) {
                auto* reply = message.get<KVTPIncoming::PeerEchoReply>();
                if (!reply) return;
                if (auto self = weak.lock()) (void)self->recordRelayed(reply->seq, reply->rttNs);
            });
            std::lock_guard lock(subscriptionMutex_);
            subscription_ = id;
            return;
        }
        threads_.spawn("Kestrava.kvtp.echo", QualityOfService::userInteractive,
                       [shared = shared_, socket = socket_, host = host_] { receiveLoop(*shared, *socket, host); });
    });
}

void EchoProber::sendOne() {
    std::lock_guard sending(sendLock_);
    const Phase phase = phaseOf(currentPhase_.load());
    const UptimeInstant sentAt = UptimeClock::now();
    std::uint32_t seq = 0;
    {
        std::lock_guard lock(shared_->mutex);
        seq = static_cast<std::uint32_t>(shared_->state.probes.size());
        shared_->state.probes.push_back(Probe{phase, sentAt, std::nullopt});
    }
    if (peer_) {
        try {
            peer_->sendRaw(KVTPOutgoing::PeerEcho{seq, peerSize_});
        } catch (...) {}
        return;
    }
    std::uint8_t datagram[datagramSize];
    std::memcpy(datagram, KVTP::echoMagic.data(), 4);
    for (int i = 0; i < 4; ++i) datagram[4 + i] = static_cast<std::uint8_t>(seq >> (24 - 8 * i));
    const std::uint64_t sentNs = nanosecondsOf(sentAt);  // echoed back as it went
    for (int i = 0; i < 8; ++i) datagram[8 + i] = static_cast<std::uint8_t>(sentNs >> (56 - 8 * i));
    if (!socket_->isClosed()) (void)socket_->send(datagram, host_, port_);
}

EchoProber::Periodic::~Periodic() { cancel(); }

void EchoProber::Periodic::cancel() {
    stop_->set();
    thread_.wait();
}

std::unique_ptr<EchoProber::Periodic> EchoProber::periodic(std::chrono::duration<double> interval) {
    std::unique_ptr<Periodic> task(new Periodic());
    task->thread_.spawn("Kestrava.kvtp.echo.send", QualityOfService::userInteractive,
                        [self = shared_from_this(), stop = task->stop_, interval] {
                            std::mutex mutex;
                            std::condition_variable_any wake;
                            const auto step = std::chrono::duration_cast<Duration>(interval);
                            while (!stop->isSet()) {
                                self->sendOne();
                                std::unique_lock lock(mutex);
                                wake.wait_for(lock, stop->token(), step, [] { return false; });
                            }
                        });
    return task;
}

bool EchoProber::record(Shared& shared, std::uint32_t seq, std::optional<UptimeInstant> sentAt, Duration rtt) {
    std::lock_guard lock(shared.mutex);
    State& state = shared.state;
    if (seq >= state.probes.size()) return false;
    Probe& probe = state.probes[seq];
    if (probe.rttMs) return false;
    if (sentAt && probe.sentAt != *sentAt) return false;  // another client's request
    if (rtt > maxRTT) return false;
    const double rttMs = millisecondsOf(rtt);
    probe.rttMs = rttMs;
    ++state.received[probe.phase];
    state.rtts[probe.phase].push_back(rttMs);
    return true;
}

bool EchoProber::recordDirect(std::uint32_t seq, UptimeInstant sentAt, UptimeInstant receivedAt) {
    if (receivedAt < sentAt) return false;
    return record(*shared_, seq, sentAt, receivedAt - sentAt);
}

bool EchoProber::recordRelayed(std::uint32_t seq, std::uint64_t rttNs) {
    // Past the limit before the conversion, so that no wire value turns negative.
    if (rttNs > static_cast<std::uint64_t>(maxRTT.count())) return false;
    return record(*shared_, seq, std::nullopt, Duration(static_cast<Duration::rep>(rttNs)));
}

void EchoProber::receiveLoop(Shared& shared, DatagramSocket& socket, IPv4Address host) {
    std::uint8_t buffer[128];
    while (!shared.stop.isSet()) {
        const ReceiveOutcome outcome = socket.receive(buffer);
        const UptimeInstant receivedAt = UptimeClock::now();
        const auto* got = std::get_if<ReceiveOutcome::Received>(&outcome.value);
        if (!got || got->sender != host) continue;
        const auto echo = KVTPEcho::parse(std::span<const std::uint8_t>(buffer, got->count));
        // The echoed stamp is compared as the wire carries it before it becomes an instant.
        if (!echo || nanosecondsOf(receivedAt) < echo->sentNs) continue;
        const UptimeInstant sentAt = instantFromNanoseconds(echo->sentNs);
        (void)record(shared, echo->seq, sentAt, receivedAt - sentAt);
    }
}

EchoProber::Mean EchoProber::mean(Phase phase) const {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->state.rtts.find(phase);
    if (it == shared_->state.rtts.end() || it->second.empty()) return {};
    return Mean{SpeedMath::mean(it->second), static_cast<std::int64_t>(it->second.size())};
}

std::optional<SpeedTestResult::IdleLatency> EchoProber::idleLatency(const std::string& server) const {
    std::vector<double> values;
    {
        std::lock_guard lock(shared_->mutex);
        for (const Probe& p : shared_->state.probes)
            if (p.phase == Phase::idle && p.rttMs) values.push_back(*p.rttMs);
    }
    if (values.empty()) return std::nullopt;
    SpeedTestResult::IdleLatency idle;
    idle.ms = *std::min_element(values.begin(), values.end());
    idle.meanMs = SpeedMath::mean(values);
    idle.jitterMs = SpeedMath::meanAbsoluteDifference(values);
    idle.samples = static_cast<std::int64_t>(values.size());
    idle.server = server;
    return idle;
}

SpeedTestResult::NetworkLatency EchoProber::networkLatency() const {
    std::lock_guard lock(shared_->mutex);
    const State& state = shared_->state;
    auto stats = [&](Phase phase) {
        std::int64_t sent = 0;
        for (const Probe& p : state.probes)
            if (p.phase == phase) ++sent;
        const auto received = state.received.find(phase);
        const auto rtts = state.rtts.find(phase);
        return SpeedTestResult::NetworkLatency::PhaseStats(
            sent, received == state.received.end() ? 0 : received->second,
            rtts == state.rtts.end() ? std::vector<double>{} : rtts->second);
    };
    SpeedTestResult::NetworkLatency latency;
    latency.address = host_;
    latency.idle = stats(Phase::idle);
    latency.download = stats(Phase::download);
    latency.upload = stats(Phase::upload);
    return latency;
}

EchoProber::State EchoProber::state() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->state;
}

void EchoProber::close() {
    std::call_once(closed_, [this] {
        std::optional<std::int64_t> id;
        {
            std::lock_guard lock(subscriptionMutex_);
            id.swap(subscription_);
        }
        if (id && peer_) peer_->hub().unsubscribe(*id);
        shared_->stop.set();
        threads_.wait();
        if (socket_) socket_->close();
    });
}

}  // namespace kestrava
