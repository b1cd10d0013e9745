#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UniqueFd.hpp"
#include "Platform/UptimeClock.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

namespace kestrava {

// General-purpose IPv4 UDP socket. A reader thread ("kestrava.udp") takes
// every datagram off the socket as it arrives and queues it for the callers,
// keeping the newest 4,096 not yet taken. Safe to share between threads.
class UDPSocket {
public:
    struct Options {
        std::optional<std::uint32_t> interfaceIndex;  // tie the traffic to this interface
        std::optional<IPv4Address> localAddress;      // bind to it; also the outgoing multicast interface
        std::uint16_t localPort = 0;                  // 0 = any
        bool broadcast = false;
        bool reuseAddress = false;  // SO_REUSEADDR and SO_REUSEPORT
        std::uint8_t multicastTTL = 1;

        Options() = default;
        Options(std::optional<std::uint32_t> interfaceIndex, std::optional<IPv4Address> localAddress,
                std::uint16_t localPort, bool broadcast, bool reuseAddress)
            : interfaceIndex(interfaceIndex),
              localAddress(localAddress),
              localPort(localPort),
              broadcast(broadcast),
              reuseAddress(reuseAddress) {}
    };

    struct Datagram {
        std::vector<std::uint8_t> data;  // at most maxDatagramSize bytes; longer ones are cut
        IPv4Address from;
        std::uint16_t port = 0;
        UptimeInstant receivedAt{};  // right after the receive
    };

    static constexpr std::size_t maxDatagramSize = 9000;
    static constexpr std::size_t bufferedDatagrams = 4096;

    // Throws SocketError "socket UDP", "IP_BOUND_IF" or "bind UDP"; leaves nothing open then.
    explicit UDPSocket(const Options& options);
    UDPSocket();
    ~UDPSocket();
    UDPSocket(const UDPSocket&) = delete;
    UDPSocket& operator=(const UDPSocket&) = delete;

    // The bound port as the system reports it; 0 before the first bind or send, or once closed.
    std::uint16_t localPort() const;

    // One datagram (an empty payload sends an empty datagram). Throws
    // SocketError "sendto UDP" with the error number.
    void send(std::span<const std::uint8_t> payload, IPv4Address to, std::uint16_t port);
    // IP_ADD_MEMBERSHIP on the interface with that address; the result is ignored.
    void joinMulticast(IPv4Address group, IPv4Address interfaceAddress);

    // The next received datagram, waiting for one. nullopt when the stream has
    // ended (the socket is closed and every queued datagram taken), when the
    // deadline passes, or when stop is requested. UptimeInstant::max() is no deadline.
    std::optional<Datagram> next(std::stop_token stop = {});
    std::optional<Datagram> next(UptimeInstant deadline, std::stop_token stop = {});

    // The datagrams that arrive within the duration, stopping early after the
    // first one stopWhen accepts (it is kept) or on a stop request; then closes
    // the socket, so a socket serves one collection.
    std::vector<Datagram> collect(std::chrono::nanoseconds duration,
                                  const std::function<bool(const Datagram&)>& stopWhen = {}, std::stop_token stop = {});

    // Idempotent: ends the stream and releases the descriptor.
    void close();
    bool isClosed() const noexcept { return closed_.load(); }

private:
    void run(std::stop_token stop);
    void drain(std::vector<std::uint8_t>& buffer);

    UniqueFd fd_;
    UniqueFd wakeFd_;
    mutable std::shared_mutex fdMutex_;  // sends and queries share it; closing takes it alone
    std::atomic<bool> closed_{false};

    std::mutex queueMutex_;
    std::condition_variable_any queueChanged_;
    std::deque<Datagram> queue_;
    bool ended_ = false;

    std::jthread reader_;
};

}  // namespace kestrava
