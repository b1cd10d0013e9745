#include "SpeedTest/Probe/Planes/RemoteTCPPlane.hpp"

#include <chrono>
#include <thread>

#include "Platform/UptimeClock.hpp"

namespace kestrava {

std::shared_ptr<RemoteTCPPlane> RemoteTCPPlane::open(std::shared_ptr<KVTPControl> control, SpeedDirection direction,
                                                     int streams, std::stop_token stop) {
    auto plane = std::make_shared<RemoteTCPPlane>(control, direction, streams);
    std::weak_ptr<RemoteTCPPlane> weak = plane;
    const std::int64_t id = control->hub().subscribe([weak](const KVTPIncoming& message) {
        auto* counters = message.get<PeerCounters>();
        if (!counters) return;
        if (auto plane = weak.lock()) {
            std::lock_guard lock(plane->mutex_);
            plane->counters_ = *counters;
        }
    });
    {
        std::lock_guard lock(plane->mutex_);
        plane->subscription_ = id;
    }
    try {
        (void)control->hub().request(
            openTimeout, openWaitingFor,
            [&] {
                control->sendRaw(KVTPOutgoing::PeerTcp{direction, streams});
            },
            [](const KVTPIncoming& m) { return m.is<KVTPIncoming::PeerTcpOpen>(); }, stop);
    } catch (...) {
        plane->unsubscribe();
        throw;
    }
    return plane;
}

RemoteTCPPlane::RemoteTCPPlane(std::shared_ptr<KVTPControl> control, SpeedDirection direction, int streams)
    : control_(std::move(control)), direction_(direction), streams_(streams) {}

RemoteTCPPlane::~RemoteTCPPlane() { unsubscribe(); }

void RemoteTCPPlane::unsubscribe() {
    std::optional<std::int64_t> id;
    {
        std::lock_guard lock(mutex_);
        id.swap(subscription_);
    }
    if (id) control_->hub().unsubscribe(*id);
}

std::optional<PeerCounters> RemoteTCPPlane::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

std::uint64_t RemoteTCPPlane::bytes() const {
    std::lock_guard lock(mutex_);
    if (!counters_) return 0;
    return direction_ == SpeedDirection::download ? counters_->rxBytes : counters_->txBytes;
}

std::int64_t RemoteTCPPlane::finishedStreams() const {
    std::lock_guard lock(mutex_);
    return counters_ ? counters_->finished : 0;
}

bool RemoteTCPPlane::finishedAll() const { return finishedStreams() >= streams_; }

std::optional<double> RemoteTCPPlane::downloadSeconds(std::uint64_t) const {
    std::lock_guard lock(mutex_);
    if (!counters_) return std::nullopt;
    return counters_->rxSeconds;
}

speedresult::TCPStats RemoteTCPPlane::senderStats() const {
    std::lock_guard lock(mutex_);
    speedresult::TCPStats stats;
    stats.source = speedresult::Side::origin;
    if (!counters_ || !counters_->tcp) return stats;
    const PeerCounters::TCP& tcp = *counters_->tcp;
    stats.retransmitPackets = tcp.retransmitPackets;
    stats.retransmitBytes = tcp.retransmitBytes;
    stats.sentBytes = tcp.txBytes;
    stats.rttMinMs = tcp.rttMs;
    stats.rttAvgMs = tcp.srttMs;
    return stats;
}

void RemoteTCPPlane::settle() {
    // The origin ends its streams by itself; a short grace for its last report.
    const UptimeInstant deadline = UptimeClock::now() + durationFromSeconds(settleSeconds);
    while (finishedStreams() < streams_ && UptimeClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

void RemoteTCPPlane::cleanup() {
    std::call_once(cleaned_, [this] {
        if (finishedStreams() < streams_) {
            try {
                control_->sendRaw(KVTPOutgoing::PeerTcpStop{});
            } catch (...) {}
        }
        unsubscribe();
    });
}

}  // namespace kestrava
