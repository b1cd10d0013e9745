#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Address/IPv4Subnet.hpp"
#include "LanCore/Address/MACAddress.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace kestrava {

// Wakes a sleeping computer of the local network with a magic packet.
struct WakeOnLAN {
    WakeOnLAN() = delete;

    static constexpr std::array<std::uint16_t, 2> ports{9, 7};
    static constexpr std::chrono::milliseconds passPause{120};

    // Six 0xFF bytes, then the address sixteen times: 102 bytes.
    static std::vector<std::uint8_t> magicPacket(const MACAddress& address);

    // The subnet's directed broadcast first when the subnet is known, then 255.255.255.255.
    static std::vector<IPv4Address> destinations(const std::optional<IPv4Subnet>& subnet);

    // Sends the packet to every destination, port 9 then 7, pass after pass
    // (at least one), 120 ms apart. With a context the socket is bound to its
    // interface and its subnet's directed broadcast goes first. A stop request
    // drops the remaining pauses, not the remaining passes. Throws
    // SocketError: the socket's opening error, or "sendto UDP" when a send
    // fails (nothing more is sent then).
    static void wake(const MACAddress& address, const std::optional<NetworkContext>& context, int repeats,
                     std::stop_token stop = {});
};

}  // namespace kestrava
