#pragma once
#include <memory>
#include <mutex>
#include <optional>

#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Planes/UDPReceiverPlane.hpp"
#include "SpeedTest/Probe/Protocol/PeerReplies.hpp"

namespace kestrava {

// An origin probe receives its target's UDP download on this client's
// request; the plane follows the origin's running figures.
// Held by a std::shared_ptr: the origin's reports reach it through a weak reference.
class RemoteUDPReceiver final : public UDPReceiverPlane, public std::enable_shared_from_this<RemoteUDPReceiver> {
public:
    static constexpr double finishTimeout = 5.0;
    static constexpr const char* finishWaitingFor = "contas do UDP recebido pela origem";

    RemoteUDPReceiver(std::shared_ptr<KVTPControl> control, std::int64_t packetSize, std::int64_t expectedPackets);
    ~RemoteUDPReceiver() override;

    bool isRegistered() const override;
    std::uint64_t liveBytes() const override;
    LiveSummary liveSummary() const override;
    void start() override;
    void sendRegister(std::uint16_t port) override;
    // Asks the origin for its figures. Throws ProbeFailure: noResponse after
    // 5 s, or the relay's failure; ProbeCancelled when stop is requested.
    UDPDownloadSummary finish(std::stop_token stop = {}) override;
    void abort() override { unsubscribe(); }

private:
    void unsubscribe();

    std::shared_ptr<KVTPControl> control_;
    std::int64_t packetSize_;
    std::int64_t expected_;
    mutable std::mutex mutex_;
    bool registered_ = false;
    std::optional<PeerUDPLive> value_;
    std::optional<std::int64_t> subscription_;
};

}  // namespace kestrava
