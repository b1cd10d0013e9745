#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Base/StopFlag.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UniqueFd.hpp"

namespace kestrava {

// One connected IPv4 TCP socket in blocking mode. Shut down and closed at most
// once each, whichever thread asks first; the last holder's release closes it.
class TCPSocket {
public:
    // Connects with a deadline of max(timeout, 0.05 s), testing it and the
    // stop flag between polls of 100 ms; bound to the interface when an index
    // other than 0 is given. Throws ProbeFailure, or ProbeCancelled when the
    // stop flag is set during the wait.
    static std::shared_ptr<TCPSocket> connect(IPv4Address address, std::uint16_t port,
                                              std::optional<std::uint32_t> interfaceIndex, double timeout,
                                              const std::shared_ptr<StopFlag>& stop = nullptr);

    TCPSocket(UniqueFd fd, std::string peer) noexcept;
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;

    // Borrowed: valid until close().
    int fd() const noexcept { return raw_; }
    // "address:port".
    const std::string& peer() const noexcept { return peer_; }
    bool isClosed() const noexcept { return closed_.load(); }
    bool isShutdown() const noexcept { return shutdown_.load(); }

    // Both directions, once, never after close: a receive blocked on another
    // thread then sees end of stream.
    void shutdown() noexcept;
    void close() noexcept;

private:
    UniqueFd owner_;
    int raw_;
    std::string peer_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> shutdown_{false};
};

// Writes every byte before the socket's send time-out. Throws ProbeFailure:
// closed once the socket was shut down, stalled when the time-out ran out,
// a transfer failure otherwise.
void writeAll(TCPSocket& socket, std::span<const std::uint8_t> bytes);

}  // namespace kestrava
