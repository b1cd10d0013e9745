#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "Base/StopFlag.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Probe/Planes/UDPPacedSender.hpp"
#include "SpeedTest/Probe/Planes/UDPSenderPlane.hpp"
#include "SpeedTest/Probe/Sockets/DatagramSocket.hpp"
#include "SpeedTest/Probe/Sockets/ThreadGroup.hpp"

namespace kestrava {

// This computer sends the paced test packets to the probe's UDP port.
class LocalUDPSender final : public UDPSenderPlane {
public:
    static constexpr int sendBufferBytes = 4 * 1024 * 1024;

    // Opens the socket (bound to the interface when one is given) and
    // connects it to the probe. Throws ProbeFailure.
    LocalUDPSender(IPv4Address host, std::uint16_t port, std::optional<std::uint32_t> interfaceIndex,
                   const KVTPSession& session, const UDPPacingPlan& plan);
    ~LocalUDPSender() override;
    LocalUDPSender(const LocalUDPSender&) = delete;
    LocalUDPSender& operator=(const LocalUDPSender&) = delete;

    const UDPLiveCounters& live() const override { return shared_->live; }
    bool isRunning() const override { return threads_.running() > 0; }
    void start() override;
    void stop() override;
    std::optional<Outcome> outcome() const override;

    // The loop's own figures once it ended.
    std::optional<UDPPacedSender::Outcome> result() const;
    // The send buffer the kernel granted.
    int grantedSendBuffer() const noexcept { return grantedSendBuffer_; }

private:
    // What the send thread holds; never the sender itself.
    struct Shared {
        std::shared_ptr<DatagramSocket> socket;
        KVTPSession session;
        UDPPacingPlan plan;
        StopFlag stop;
        UDPLiveCounters live;
        mutable std::mutex mutex;
        std::optional<UDPPacedSender::Outcome> result;
    };

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    int grantedSendBuffer_ = 0;
    std::once_flag started_;
    std::once_flag stopped_;
    ThreadGroup threads_;
};

}  // namespace kestrava
