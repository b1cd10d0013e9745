#pragma once
#include "Base/HashCombine.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Address/MACAddress.hpp"

#include <cstdint>

namespace kestrava {

// One IPv4 neighbour this machine has resolved to a hardware address.
struct ARPEntry {
    IPv4Address ip;
    MACAddress mac;
    std::uint32_t interfaceIndex = 0;
    bool isPermanent = false;  // a static entry, without expiry

    friend bool operator==(const ARPEntry&, const ARPEntry&) = default;
};

}  // namespace kestrava

template <>
struct std::hash<kestrava::ARPEntry> {
    std::size_t operator()(const kestrava::ARPEntry& e) const noexcept {
        std::size_t seed = 0;
        kestrava::hashCombine(seed, e.ip);
        kestrava::hashCombine(seed, e.mac);
        kestrava::hashCombine(seed, e.interfaceIndex);
        kestrava::hashCombine(seed, e.isPermanent);
        return seed;
    }
};
