#include "SpeedTest/Load/LoadMonitors/LoadEchoMonitor.hpp"

#include <condition_variable>
#include <stdexcept>
#include <sys/socket.h>

#include "Platform/SocketCalls.hpp"
#include "SpeedTest/Probe/Protocol/KVTPDatagrams.hpp"
#include "SpeedTest/Probe/Sockets/PreciseClock.hpp"

namespace kestrava {

LoadEchoMonitor::LoadEchoMonitor(IPv4Address host, std::uint16_t port, std::optional<std::uint32_t> interfaceIndex)
    : socket_(DatagramSocket::open(interfaceIndex)), host_(host), port_(port) {
    setSocketTimeout(socket_->fd(), SO_RCVTIMEO, 0.1);
}

LoadEchoMonitor::LoadEchoMonitor(std::shared_ptr<KVTPControl> peer, IPv4Address host, std::uint16_t port)
    : peer_(std::move(peer)), host_(host), port_(port) {}

LoadEchoMonitor::~LoadEchoMonitor() { close(); }

void LoadEchoMonitor::start(Duration interval) {
    if (interval <= Duration::zero()) throw std::invalid_argument("the echo interval must be positive");
    std::call_once(started_, [this, interval] {
        if (peer_) {
            std::weak_ptr<Shared> weak = shared_;
            const std::int64_t id = peer_->hub().subscribe([weak](const KVTPIncoming& message) {
                auto* reply = message.get<KVTPIncoming::PeerEchoReply>();
                if (!reply) return;
                // The hub may still call a handler it has just dropped.
                if (auto shared = weak.lock()) (void)acceptRelayed(*shared, reply->seq, reply->rttNs);
            });
            std::lock_guard lock(subscriptionMutex_);
            subscription_ = id;
        } else {
            threads_.spawn("Kestrava.load.echo.rx", QualityOfService::userInteractive, [this] { receiveLoop(); });
        }
        threads_.spawn("Kestrava.load.echo.tx", QualityOfService::userInteractive,
                       [this, interval] { sendLoop(interval); });
    });
}

std::uint32_t LoadEchoMonitor::recordSend(std::uint64_t sentNs) {
    std::lock_guard lock(shared_->mutex);
    State& state = shared_->state;
    const std::uint32_t seq = state.nextSeq++;  // wraps to 0
    state.pending[seq] = sentNs;
    ++state.sent;
    return seq;
}

void LoadEchoMonitor::sendLoop(Duration interval) {
    std::mutex sleepMutex;
    std::condition_variable_any sleeper;
    UptimeInstant deadline = UptimeClock::now();
    while (!stop_.isSet()) {
        const std::uint64_t sentNs = nanosecondsOf(UptimeClock::now());
        const std::uint32_t seq = recordSend(sentNs);
        if (peer_) {
            try {
                peer_->sendRaw(KVTPOutgoing::PeerEcho{seq, static_cast<std::int64_t>(packetSize)});
            } catch (...) {}  // stays pending, lost at a later collect
        } else {
            (void)socket_->send(KVTPEcho::request(seq, sentNs, packetSize), host_, port_);
        }
        deadline += interval;
        const UptimeInstant now = UptimeClock::now();
        if (now >= deadline) {
            deadline = now;  // missed: no catch-up burst
            continue;
        }
        // Asleep on the stop token for the bulk, so that close() is quick;
        // the precise wait takes the last stretch.
        if (deadline - now > std::chrono::milliseconds(2)) {
            std::unique_lock lock(sleepMutex);
            sleeper.wait_until(lock, stop_.token(), deadline - std::chrono::milliseconds(1), [] { return false; });
        }
        if (!stop_.isSet()) PreciseClock::wait(deadline);
    }
}

void LoadEchoMonitor::receiveLoop() {
    std::uint8_t buffer[128];
    while (!stop_.isSet()) {
        const ReceiveOutcome outcome = socket_->receive(buffer);
        const auto* received = std::get_if<ReceiveOutcome::Received>(&outcome.value);
        if (!received || received->sender != host_) continue;
        const std::uint64_t nowNs = nanosecondsOf(UptimeClock::now());
        const auto echo = KVTPEcho::parse(std::span<const std::uint8_t>(buffer, received->count));
        if (!echo) continue;
        (void)acceptDirect(echo->seq, echo->sentNs, nowNs);
    }
}

bool LoadEchoMonitor::acceptDirect(std::uint32_t seq, std::uint64_t sentNs, std::uint64_t nowNs) {
    std::lock_guard lock(shared_->mutex);
    State& state = shared_->state;
    if (state.closed) return false;
    const auto it = state.pending.find(seq);
    if (it == state.pending.end() || it->second != sentNs || nowNs < sentNs || nowNs - sentNs > maxRTTNs) return false;
    state.pending.erase(it);
    state.rtts.push_back(static_cast<double>(nowNs - sentNs) / 1'000'000.0);
    return true;
}

bool LoadEchoMonitor::acceptRelayed(std::uint32_t seq, std::uint64_t rttNs) {
    return acceptRelayed(*shared_, seq, rttNs);
}

bool LoadEchoMonitor::acceptRelayed(Shared& shared, std::uint32_t seq, std::uint64_t rttNs) {
    if (rttNs > maxRTTNs) return false;
    std::lock_guard lock(shared.mutex);
    State& state = shared.state;
    if (state.closed) return false;
    const auto it = state.pending.find(seq);
    if (it == state.pending.end()) return false;
    state.pending.erase(it);
    state.rtts.push_back(static_cast<double>(rttNs) / 1'000'000.0);
    return true;
}

LoadEchoMonitor::Interval LoadEchoMonitor::collect() { return collect(nanosecondsOf(UptimeClock::now())); }

LoadEchoMonitor::Interval LoadEchoMonitor::collect(std::uint64_t nowNs) {
    std::lock_guard lock(shared_->mutex);
    State& state = shared_->state;
    Interval interval;
    for (auto it = state.pending.begin(); it != state.pending.end();) {
        // An echo stamped after nowNs was sent while this call waited for the lock.
        if (it->second < nowNs && nowNs - it->second > maxRTTNs) {
            it = state.pending.erase(it);
            ++interval.lost;
        } else {
            ++it;
        }
    }
    interval.rtts = state.rtts;
    interval.sent = state.sent;
    state.rtts.clear();  // keeps its capacity
    state.sent = 0;
    return interval;
}

void LoadEchoMonitor::close() {
    std::call_once(closed_, [this] {
        if (peer_) {
            std::optional<std::int64_t> id;
            {
                std::lock_guard lock(subscriptionMutex_);
                id = subscription_;
                subscription_.reset();
            }
            if (id) peer_->hub().unsubscribe(*id);
        }
        stop_.set();
        threads_.wait();
        {
            std::lock_guard lock(shared_->mutex);
            shared_->state.closed = true;
        }
        if (socket_) socket_->close();
    });
}

}  // namespace kestrava
