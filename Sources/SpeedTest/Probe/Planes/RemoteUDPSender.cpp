#include "SpeedTest/Probe/Planes/RemoteUDPSender.hpp"

namespace kestrava {

RemoteUDPSender::RemoteUDPSender(std::shared_ptr<KVTPControl> control, std::uint16_t port, const UDPPacingPlan& plan)
    : control_(std::move(control)), request_{port, plan.rateMbps, plan.packetSize, plan.duration} {}

RemoteUDPSender::~RemoteUDPSender() { stop(); }

void RemoteUDPSender::start() {
    std::weak_ptr<RemoteUDPSender> weak = weak_from_this();
    const std::int64_t id = control_->hub().subscribe([weak](const KVTPIncoming& message) {
        auto self = weak.lock();
        if (!self) return;
        if (auto* sent = message.get<KVTPIncoming::PeerUdpSent>()) {
            std::lock_guard lock(self->mutex_);
            self->result_ = Outcome{sent->sent, sent->refused};
        } else if (auto* progress = message.get<KVTPIncoming::PeerUdpProgress>()) {
            self->live_.bytes.store(progress->bytes);
            self->live_.packets.store(progress->packets);
        }
    });
    {
        std::lock_guard lock(mutex_);
        subscription_ = id;
    }
    try {
        control_->sendRaw(request_);
    } catch (...) {}
}

void RemoteUDPSender::stop() {
    std::optional<std::int64_t> id;
    {
        std::lock_guard lock(mutex_);
        id.swap(subscription_);
    }
    if (id) control_->hub().unsubscribe(*id);
}

bool RemoteUDPSender::isRunning() const {
    std::lock_guard lock(mutex_);
    return !result_;
}

std::optional<UDPSenderPlane::Outcome> RemoteUDPSender::outcome() const {
    std::lock_guard lock(mutex_);
    return result_;
}

}  // namespace kestrava
