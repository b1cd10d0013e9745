#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// What the kernel's routing netlink reports, in its own terms. IPv4 values are
// host order with the first octet in the top byte.

// The eight cumulative counters the inventory carries, as the kernel keeps them.
struct LinkStatistics {
    std::uint64_t rxBytes = 0, txBytes = 0, rxPackets = 0, txPackets = 0;
    std::uint64_t rxErrors = 0, txErrors = 0, collisions = 0, rxDropped = 0;
    friend bool operator==(const LinkStatistics&, const LinkStatistics&) = default;
};

struct LinkRecord {
    std::uint32_t index = 0;
    std::string name;
    std::uint32_t flags = 0;  // IFF_*
    std::uint32_t mtu = 0;
    std::uint16_t arpType = 0;                       // ARPHRD_*
    std::optional<std::array<std::uint8_t, 6>> mac;  // only a six-byte link address
    std::optional<LinkStatistics> statistics;
    std::string kind;            // IFLA_INFO_KIND: "bridge", "veth", "vlan", "tun", "wireguard", …
    std::uint8_t operState = 0;  // IF_OPER_*
};

struct AddressRecord {
    std::uint32_t index = 0;
    std::uint8_t family = 0;  // AF_INET or AF_INET6
    std::uint8_t prefixLength = 0;
    std::uint8_t scope = 0;               // RT_SCOPE_*
    std::uint32_t ipv4 = 0;               // AF_INET: the local address
    std::array<std::uint8_t, 16> ipv6{};  // AF_INET6
};

struct RouteRecord {
    std::uint32_t table = 0;
    std::uint8_t type = 0;  // RTN_*
    std::uint8_t destinationLength = 0;
    std::uint32_t destination = 0;
    std::optional<std::uint32_t> gateway;
    std::uint32_t outputInterface = 0;
    std::uint32_t priority = 0;  // the metric; lower wins
};

struct NeighbourRecord {
    std::uint32_t index = 0;
    std::uint16_t state = 0;  // NUD_*
    std::uint32_t ipv4 = 0;
    std::optional<std::array<std::uint8_t, 6>> mac;
};

}  // namespace kestrava
