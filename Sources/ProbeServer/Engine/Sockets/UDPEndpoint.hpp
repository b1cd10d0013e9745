#pragma once
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <span>

#include "Platform/CallGate.hpp"
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/Sockets/ReceivedDatagram.hpp"
#include "ProbeServer/Engine/Sockets/ReplyRoute.hpp"

namespace kestrava {

// The server's one UDP socket, read with packet information (interface and
// destination address) and answered through a chosen interface and source.
// The service thread and the download senders call it at once. Never closes
// the descriptor: the server core does, once retire() says no call is left.
//
// Linux stamps received packets on the wall clock only, which can step; the
// arrival time is the uptime clock read as the receive returns.
class UDPEndpoint {
public:
    // A control buffer this large holds both control messages we ask for.
    static constexpr std::size_t controlBufferSize = 256;

    // Turns on IP_PKTINFO on the socket.
    explicit UDPEndpoint(int fd) noexcept;

    int fd() const noexcept { return fd_; }

    // Refuses every later receive and send and waits at most `wait` for those
    // in progress (shut the socket down first to end them). True when none
    // is left, so that the owner may close the descriptor.
    bool retire(Duration wait) noexcept { return calls_.retire(wait); }
    // One call's right to the socket for a caller that makes its own call on
    // fd(): held across that call, it counts as one in progress.
    CallGate::Pass enter() const noexcept { return calls_.enter(); }

    // One blocking receive (the socket's own time-out applies). nullopt when
    // it fails for any reason or the endpoint is retired.
    std::optional<ReceivedDatagram> receive(std::span<std::uint8_t> data,
                                            std::span<std::uint8_t> control) const noexcept;

    // One datagram to `to`; with a route other than automatic it leaves through
    // route.interfaceIndex from route.source. 0 when the system took it, else
    // errno (EBADF once retired).
    std::int32_t send(std::span<const std::uint8_t> bytes, const sockaddr_in& to, ReplyRoute route) const noexcept;

    // Reads the control messages the kernel returned into the datagram's
    // interface and destination. A malformed message ends the walk; what was
    // not found keeps its value.
    static void applyControl(ReceivedDatagram& datagram, std::span<const std::uint8_t> control) noexcept;

private:
    int fd_;
    CallGate calls_;
};

}  // namespace kestrava
