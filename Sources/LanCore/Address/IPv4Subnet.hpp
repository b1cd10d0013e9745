#pragma once
#include "LanCore/Address/IPv4Address.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// An address and its netmask, both kept exactly as given: the address may be
// an interface's own host address rather than the network address.
struct IPv4Subnet {
    IPv4Address address;
    IPv4Address netmask;

    constexpr IPv4Subnet() noexcept = default;
    constexpr IPv4Subnet(IPv4Address address, IPv4Address netmask) noexcept : address(address), netmask(netmask) {}
    // Netmask of the prefix length: 32 or more is 255.255.255.255, 0 or less 0.0.0.0.
    IPv4Subnet(IPv4Address address, int prefixLength) noexcept;

    // "a.b.c.d/n" (n from 0 to 32, optional sign) or "a.b.c.d/m.m.m.m" with a
    // contiguous mask; empty parts between slashes are dropped.
    static std::optional<IPv4Subnet> parse(std::string_view cidr) noexcept;

    // The set bits form one run from the top bit (0.0.0.0 and 255.255.255.255 count).
    static bool isContiguous(IPv4Address mask) noexcept;

    // Set bits of the netmask (a count, even when the mask is not contiguous).
    int prefixLength() const noexcept;
    IPv4Address network() const noexcept { return IPv4Address(address.raw & netmask.raw); }
    IPv4Address broadcast() const noexcept { return IPv4Address(address.raw | ~netmask.raw); }
    // 1 for /32, 2 for /31, else the addresses between network and broadcast.
    std::int64_t hostCount() const noexcept;
    IPv4Address firstHost() const noexcept;
    IPv4Address lastHost() const noexcept;
    bool contains(IPv4Address other) const noexcept { return (other.raw & netmask.raw) == (address.raw & netmask.raw); }

    // Ascending addresses to scan: the subnet's hosts when they fit in limit,
    // else the hosts of a /24, /23 or /22 around the stored address (by the
    // size of limit), which may be larger than the subnet. limit is not a cap
    // on the result. A limit below 1 gives an empty list when the subnet does
    // not fit.
    std::vector<IPv4Address> scanRange(std::int64_t limit) const;

    // The network's dotted text, "/" and the prefix length (192.168.1.0/24).
    std::string description() const;

    friend constexpr bool operator==(const IPv4Subnet&, const IPv4Subnet&) noexcept = default;
};

std::ostream& operator<<(std::ostream& out, const IPv4Subnet& subnet);

// JSON: {"address": dotted text, "netmask": dotted text}; both keys required.
void to_json(nlohmann::json& j, const IPv4Subnet& subnet);
void from_json(const nlohmann::json& j, IPv4Subnet& subnet);

}  // namespace kestrava

template <>
struct std::hash<kestrava::IPv4Subnet> {
    std::size_t operator()(const kestrava::IPv4Subnet& s) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{s.address.raw} << 32) | s.netmask.raw);
    }
};
