#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/GuardedFd.hpp"
#include "Platform/UniqueFd.hpp"

namespace kestrava {

// What one datagram receive gave.
struct ReceiveOutcome {
    struct Received {
        std::size_t count = 0;
        IPv4Address sender;
        std::uint16_t port = 0;
        friend bool operator==(const Received&, const Received&) = default;
    };
    // The system reported the port unreachable.
    struct Refused {
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    // No datagram: the receive time-out passed, or another error.
    struct Nothing {
        friend bool operator==(const Nothing&, const Nothing&) = default;
    };
    std::variant<Received, Refused, Nothing> value{Nothing{}};
    friend bool operator==(const ReceiveOutcome&, const ReceiveOutcome&) = default;
};

// One IPv4 UDP socket, closed once by close() or by the last holder; a close
// waits for a send or receive in flight on another thread.
class DatagramSocket {
public:
    // Bound to the interface when an index other than 0 is given. Throws
    // ProbeFailure; callers set their own options afterwards.
    static std::shared_ptr<DatagramSocket> open(std::optional<std::uint32_t> interfaceIndex);

    explicit DatagramSocket(UniqueFd fd) noexcept;
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // Borrowed, for options set before other threads use the socket.
    int fd() const noexcept { return fd_.raw(); }
    bool isClosed() const noexcept { return fd_.isClosed(); }

    // One datagram: 0, or the errno of the failed send (EBADF once closed).
    int send(std::span<const std::uint8_t> bytes, IPv4Address address, std::uint16_t port) noexcept;
    // One receive into the whole buffer, blocking up to the receive time-out.
    ReceiveOutcome receive(std::span<std::uint8_t> buffer) noexcept;
    void close() noexcept;

private:
    GuardedFd fd_;
};

}  // namespace kestrava
