#pragma once
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <span>

#include "ProbeServer/Engine/Sockets/ReceivedDatagram.hpp"
#include "ProbeServer/Engine/Sockets/ReplyRoute.hpp"

namespace kestrava {

// The server's one UDP socket, read with packet information (interface and
// destination address) and kernel receive times, and answered through a chosen
// interface and source. Never closes the descriptor: the server core does.
//
// Linux gives receive times on the wall clock only (SO_TIMESTAMPNS); each is
// turned into the uptime clock by how long before the receive returned it lies.
class UDPEndpoint {
public:
    // A control buffer this large holds both control messages we ask for.
    static constexpr std::size_t controlBufferSize = 256;

    // Turns on IP_PKTINFO and SO_TIMESTAMPNS on the socket.
    explicit UDPEndpoint(int fd) noexcept;

    int fd() const noexcept { return fd_; }

    // One blocking receive (the socket's own time-out applies). nullopt when
    // it fails for any reason.
    std::optional<ReceivedDatagram> receive(std::span<std::uint8_t> data, std::span<std::uint8_t> control) const noexcept;

    // One datagram to `to`; with a route other than automatic it leaves through
    // route.interfaceIndex from route.source. 0 when the system took it, else errno.
    std::int32_t send(std::span<const std::uint8_t> bytes, const sockaddr_in& to, ReplyRoute route) const noexcept;

    // Reads the control messages the kernel returned into the datagram's
    // interface, destination and (given the clock readings taken right after
    // the receive) its arrival time. A malformed message ends the walk; what
    // was not found keeps its value.
    static void applyControl(ReceivedDatagram& datagram, std::span<const std::uint8_t> control,
                             std::uint64_t uptimeNowNs, std::int64_t wallNowNs) noexcept;

    // The wall clock in nanoseconds since 1970 (CLOCK_REALTIME).
    static std::int64_t wallClockNs() noexcept;

private:
    int fd_;
};

}  // namespace kestrava
