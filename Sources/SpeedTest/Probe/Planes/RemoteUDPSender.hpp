#pragma once
#include <memory>
#include <mutex>
#include <optional>

#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Planes/UDPPacingPlan.hpp"
#include "SpeedTest/Probe/Planes/UDPSenderPlane.hpp"

namespace kestrava {

// An origin probe sends the paced packets to its target on this client's
// request; the plane follows the origin's reports.
// Held by a std::shared_ptr: the origin's reports reach it through a weak reference.
class RemoteUDPSender final : public UDPSenderPlane, public std::enable_shared_from_this<RemoteUDPSender> {
public:
    // port: the target's UDP port. Sends nothing yet.
    RemoteUDPSender(std::shared_ptr<KVTPControl> control, std::uint16_t port, const UDPPacingPlan& plan);
    ~RemoteUDPSender() override;

    const UDPLiveCounters& live() const override { return live_; }
    bool isRunning() const override;
    // Subscribes, then asks the origin; a failed send shows as missing progress.
    void start() override;
    // Only unsubscribes: the origin ends its sending by itself.
    void stop() override;
    std::optional<Outcome> outcome() const override;

    const KVTPOutgoing::PeerUdpSend& request() const noexcept { return request_; }

private:
    std::shared_ptr<KVTPControl> control_;
    KVTPOutgoing::PeerUdpSend request_;
    UDPLiveCounters live_;
    mutable std::mutex mutex_;
    std::optional<Outcome> result_;
    std::optional<std::int64_t> subscription_;
};

}  // namespace kestrava
