#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Base/StopFlag.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Sockets/DatagramSocket.hpp"
#include "SpeedTest/Probe/Sockets/ThreadGroup.hpp"

namespace kestrava {

// The origin's UDP echoes towards the target probe's port, for the client's
// latency figures: every answered echo becomes one "peerEchoReply".
class EchoChannel {
public:
    using Emit = std::function<void(std::vector<std::uint8_t>)>;

    // Throws std::runtime_error "Não foi possível criar o socket UDP (<errno>)."
    EchoChannel(IPv4Address host, std::uint16_t port, Emit emit);
    // Stops and joins the receive thread, closes the socket.
    ~EchoChannel();
    EchoChannel(const EchoChannel&) = delete;
    EchoChannel& operator=(const EchoChannel&) = delete;

    // The receive thread "Kestrava.probe.origem.eco".
    void start();
    // One echo of size bytes (clamped to 16...1472). Send errors are ignored.
    void send(std::uint32_t seq, std::int64_t size);
    // Raises the stop flag; the thread ends within its 100 ms receive time-out.
    void requestStop() noexcept { stop_.set(); }
    // Waits for the receive thread, then closes the socket once.
    void finish();

    // The datagram of one echo request; the send time travels as uptime nanoseconds.
    static std::vector<std::uint8_t> request(std::uint32_t seq, UptimeInstant sentAt, std::int64_t size);
    // {"rttNs":…,"seq":…,"type":"peerEchoReply"}; rtt is not negative.
    static std::vector<std::uint8_t> reply(Duration rtt, std::uint32_t seq);

    std::size_t pendingCount() const;

private:
    void receiveLoop();

    std::shared_ptr<DatagramSocket> socket_;
    IPv4Address host_;
    std::uint16_t port_;
    Emit emit_;
    mutable std::mutex pendingMutex_;
    std::unordered_map<std::uint32_t, UptimeInstant> pending_;
    StopFlag stop_;
    std::once_flag finished_;
    ThreadGroup threads_;  // last: joined first
};

}  // namespace kestrava
