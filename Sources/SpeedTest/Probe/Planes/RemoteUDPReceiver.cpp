#include "SpeedTest/Probe/Planes/RemoteUDPReceiver.hpp"

namespace kestrava {

RemoteUDPReceiver::RemoteUDPReceiver(std::shared_ptr<KVTPControl> control, std::int64_t packetSize,
                                     std::int64_t expectedPackets)
    : control_(std::move(control)), packetSize_(packetSize), expected_(expectedPackets) {}

RemoteUDPReceiver::~RemoteUDPReceiver() { unsubscribe(); }

void RemoteUDPReceiver::start() {
    std::weak_ptr<RemoteUDPReceiver> weak = weak_from_this();
    const std::int64_t id = control_->hub().subscribe([weak](const KVTPIncoming& message) {
        auto self = weak.lock();
        if (!self) return;
        if (auto* live = message.get<PeerUDPLive>()) {
            std::lock_guard lock(self->mutex_);
            self->value_ = *live;
        } else if (message.is<KVTPIncoming::PeerUdpRegistered>()) {
            std::lock_guard lock(self->mutex_);
            self->registered_ = true;
        }
    });
    {
        std::lock_guard lock(mutex_);
        subscription_ = id;
    }
    try {
        control_->sendRaw(KVTPOutgoing::PeerUdpRecv{packetSize_, expected_});
    } catch (...) {}
}

void RemoteUDPReceiver::sendRegister(std::uint16_t port) {
    try {
        control_->sendRaw(KVTPOutgoing::PeerUdpRegister{port});
    } catch (...) {}
}

bool RemoteUDPReceiver::isRegistered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

std::uint64_t RemoteUDPReceiver::liveBytes() const {
    std::lock_guard lock(mutex_);
    return value_ ? value_->bytes : 0;
}

UDPReceiverPlane::LiveSummary RemoteUDPReceiver::liveSummary() const {
    std::lock_guard lock(mutex_);
    if (!value_) return {};
    return LiveSummary{value_->unique, value_->jitterMs, value_->maxSeq};
}

void RemoteUDPReceiver::unsubscribe() {
    std::optional<std::int64_t> id;
    {
        std::lock_guard lock(mutex_);
        id.swap(subscription_);
    }
    if (id) control_->hub().unsubscribe(*id);
}

UDPDownloadSummary RemoteUDPReceiver::finish(std::stop_token stop) {
    try {
        const KVTPIncoming reply = control_->hub().request(
            finishTimeout, finishWaitingFor, [&] { control_->sendRaw(KVTPOutgoing::PeerUdpFinish{}); },
            [](const KVTPIncoming& m) { return m.is<PeerUDPSummary>(); }, stop);
        unsubscribe();
        const PeerUDPSummary& s = *reply.get<PeerUDPSummary>();
        return UDPDownloadSummary{s.unique, s.duplicates, s.outOfOrder, s.jitterMs, s.arrivalSeconds, s.receivedMbps};
    } catch (...) {
        unsubscribe();
        throw;
    }
}

}  // namespace kestrava
