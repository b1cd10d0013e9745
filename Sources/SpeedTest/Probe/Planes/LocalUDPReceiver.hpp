#pragma once
#include <memory>
#include <mutex>
#include <optional>

#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Probe/Planes/UDPReceiverPlane.hpp"
#include "SpeedTest/Probe/Planes/UDPTestReceiver.hpp"

namespace kestrava {

// This computer receives a probe's UDP download: it registers its socket
// with the probe and counts the packets that come back.
class LocalUDPReceiver final : public UDPReceiverPlane {
public:
    static constexpr int receiveBufferBytes = 8 * 1024 * 1024;

    // Opens the socket (bound to the interface when one is given; its port
    // comes with the first registration). Throws ProbeFailure.
    LocalUDPReceiver(IPv4Address host, std::optional<std::uint32_t> interfaceIndex, const KVTPSession& session,
                     std::int64_t expectedPackets);
    ~LocalUDPReceiver() override;
    LocalUDPReceiver(const LocalUDPReceiver&) = delete;
    LocalUDPReceiver& operator=(const LocalUDPReceiver&) = delete;

    bool isRegistered() const override { return receiver_->registered(); }
    std::uint64_t liveBytes() const override { return receiver_->live().bytes.load(); }
    LiveSummary liveSummary() const override;
    void start() override { receiver_->start(); }
    void sendRegister(std::uint16_t port) override;
    UDPDownloadSummary finish(std::stop_token stop = {}) override;
    void abort() override;

    const UDPTestReceiver& receiver() const noexcept { return *receiver_; }
    // The receive buffer the kernel granted.
    int grantedReceiveBuffer() const noexcept { return grantedReceiveBuffer_; }

private:
    void end();

    std::shared_ptr<DatagramSocket> socket_;
    std::unique_ptr<UDPTestReceiver> receiver_;
    IPv4Address host_;
    KVTPSession session_;
    int grantedReceiveBuffer_ = 0;
    std::once_flag ended_;
};

}  // namespace kestrava
