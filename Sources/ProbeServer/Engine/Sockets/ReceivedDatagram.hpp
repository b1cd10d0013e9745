#pragma once
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava {

// What one receive on the UDP endpoint produced.
struct ReceivedDatagram {
    std::size_t length = 0;  // bytes in the data buffer
    sockaddr_in from{};      // the sender's address and port
    // The interface it arrived on; 0 when the packet information is missing.
    std::uint32_t interfaceIndex = 0;
    // The IP header's destination (one of ours, a subnet broadcast or
    // 255.255.255.255); 0.0.0.0 when missing.
    IPv4Address destination = IPv4Address::any;
    // Arrival on the uptime clock: from the kernel's timestamp when present,
    // else the clock read right after the receive returned.
    UptimeInstant received{};
};

}  // namespace kestrava
