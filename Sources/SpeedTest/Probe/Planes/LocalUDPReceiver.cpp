#include "SpeedTest/Probe/Planes/LocalUDPReceiver.hpp"

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>

#include "Platform/SocketCalls.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Planes/SocketBuffer.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava {
using detail::requestSocketBuffer;

LocalUDPReceiver::LocalUDPReceiver(IPv4Address host, std::optional<std::uint32_t> interfaceIndex,
                                   const KVTPSession& session, std::int64_t expectedPackets)
    : socket_(DatagramSocket::open(interfaceIndex)), host_(host), session_(session) {
    grantedReceiveBuffer_ = requestSocketBuffer(socket_->fd(), SO_RCVBUF, receiveBufferBytes);
    setSocketTimeout(socket_->fd(), SO_RCVTIMEO, 0.1);
    receiver_ = std::make_unique<UDPTestReceiver>(socket_, session, host, expectedPackets);
}

LocalUDPReceiver::~LocalUDPReceiver() { end(); }

UDPReceiverPlane::LiveSummary LocalUDPReceiver::liveSummary() const {
    return receiver_->withStats([](const UDPReceiveStats& s) { return LiveSummary{s.unique, s.jitterMs(), s.maxSeq}; });
}

void LocalUDPReceiver::sendRegister(std::uint16_t port) {
    std::uint8_t record[20];
    std::memcpy(record, KVTP::registerMagic.data(), 4);
    std::memcpy(record + 4, session_.bytes.data(), 16);
    if (!socket_->isClosed()) (void)socket_->send(record, host_, port);
}

void LocalUDPReceiver::end() {
    std::call_once(ended_, [this] {
        receiver_->stop();
        socket_->close();
    });
}

UDPDownloadSummary LocalUDPReceiver::finish(std::stop_token stop) {
    // Late packets get up to a second, a stream that has ended 200 ms.
    using Clock = UptimeClock;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    std::int64_t packets = receiver_->live().packets.load();
    auto changed = Clock::now();
    while (Clock::now() < deadline && !stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::int64_t now = receiver_->live().packets.load();
        if (now != packets) {
            packets = now;
            changed = Clock::now();
        } else if (Clock::now() - changed > std::chrono::milliseconds(200)) {
            break;
        }
    }
    end();
    const UDPReceiveStats s = receiver_->stats();
    return UDPDownloadSummary{s.unique, s.duplicates, s.outOfOrder, s.jitterMs(), s.arrivalSeconds(), s.receivedMbps()};
}

void LocalUDPReceiver::abort() { end(); }

}  // namespace kestrava
