#pragma once
#include <cstdint>
#include <netinet/in.h>

#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/Sockets/ReplyRoute.hpp"

namespace kestrava {

// Where a UDP download test is sent: the address the client's registration
// datagram came from, how to reach it, and when it was stored.
struct UDPRegistration {
    sockaddr_in address{};
    ReplyRoute route = ReplyRoute::automatic;
    UptimeInstant at{};
};

}  // namespace kestrava
