#include "SpeedTest/Probe/Origin/EchoChannel.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/SocketCalls.hpp"
#include "SpeedTest/Probe/Origin/PeerOriginLimits.hpp"
#include "SpeedTest/Probe/Protocol/BigEndian.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava {
using detail::PeerOriginLimits;

EchoChannel::EchoChannel(IPv4Address host, std::uint16_t port, Emit emit)
    : host_(host), port_(port), emit_(std::move(emit)) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("Não foi possível criar o socket UDP (" + std::to_string(errno) + ").");
    socket_ = std::make_shared<DatagramSocket>(UniqueFd(fd));
    setSocketTimeout(fd, SO_RCVTIMEO, 0.1);
}

EchoChannel::~EchoChannel() {
    stop_.set();
    finish();
}

void EchoChannel::start() {
    threads_.spawn("Kestrava.probe.origem.eco", QualityOfService::userInteractive, [this] { receiveLoop(); });
}

void EchoChannel::finish() {
    std::call_once(finished_, [this] {
        stop_.set();
        threads_.wait();
        socket_->close();
    });
}

std::vector<std::uint8_t> EchoChannel::request(std::uint32_t seq, UptimeInstant sentAt, std::int64_t size) {
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::clamp(size, PeerOriginLimits::echoMinSize, PeerOriginLimits::echoMaxSize)));
    std::memcpy(bytes.data(), KVTP::echoMagic.data(), 4);
    kvtp::BigEndian::write(seq, bytes, 4);
    kvtp::BigEndian::write(nanosecondsOf(sentAt), bytes, 8);
    return bytes;
}

std::vector<std::uint8_t> EchoChannel::reply(Duration rtt, std::uint32_t seq) {
    const std::string text = "{\"rttNs\":" + std::to_string(rtt.count()) + ",\"seq\":" + std::to_string(seq) +
                             ",\"type\":\"peerEchoReply\"}";
    return {text.begin(), text.end()};
}

std::size_t EchoChannel::pendingCount() const {
    std::lock_guard lock(pendingMutex_);
    return pending_.size();
}

void EchoChannel::send(std::uint32_t seq, std::int64_t size) {
    if (stop_.isSet()) return;  // the link is closing: its socket may be gone
    const UptimeInstant now = UptimeClock::now();
    {
        std::lock_guard lock(pendingMutex_);
        if (pending_.size() > PeerOriginLimits::echoPruneAbove) {
            std::erase_if(pending_,
                          [now](const auto& entry) { return now - entry.second >= PeerOriginLimits::echoMaxAge; });
        }
        // A client echoing faster than answers come back gets no more room.
        if (pending_.size() >= PeerOriginLimits::echoPendingMax && !pending_.contains(seq)) return;
        pending_[seq] = now;
    }
    const auto bytes = request(seq, now, size);
    (void)socket_->send(bytes, host_, port_);
}

void EchoChannel::receiveLoop() {
    std::uint8_t buffer[2048];
    while (!stop_.isSet()) {
        const ReceiveOutcome outcome = socket_->receive(buffer);
        const auto* received = std::get_if<ReceiveOutcome::Received>(&outcome.value);
        if (!received) continue;
        if (received->sender != host_ || received->count < 16) continue;
        const std::span<const std::uint8_t> bytes(buffer, received->count);
        if (!std::equal(KVTP::echoMagic.begin(), KVTP::echoMagic.end(), bytes.begin())) continue;
        const std::uint32_t seq = kvtp::BigEndian::uint32(bytes, 4);
        const std::uint64_t sentNs = kvtp::BigEndian::uint64(bytes, 8);
        UptimeInstant sent;
        {
            std::lock_guard lock(pendingMutex_);
            const auto it = pending_.find(seq);
            // Only a stamp this side wrote becomes an instant.
            if (it == pending_.end() || nanosecondsOf(it->second) != sentNs)
                continue;  // late duplicate, foreign or stale
            sent = it->second;
            pending_.erase(it);
        }
        const UptimeInstant now = UptimeClock::now();
        if (now < sent || now - sent > PeerOriginLimits::echoMaxAge) continue;
        emit_(reply(now - sent, seq));
    }
}

}  // namespace kestrava
