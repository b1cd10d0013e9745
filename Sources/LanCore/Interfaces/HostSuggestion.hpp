#pragma once
#include "Base/HashCombine.hpp"
#include "LanCore/Address/IPv4Address.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// A host of the local network offered to the user as a test target. Values
// compare over all fields; the identity is the address alone.
struct HostSuggestion {
    IPv4Address ip;
    std::string name;
    std::optional<std::string> detail;
    std::vector<std::uint16_t> openPorts;

    IPv4Address id() const noexcept { return ip; }

    friend bool operator==(const HostSuggestion&, const HostSuggestion&) = default;
};

}  // namespace kestrava

template <>
struct std::hash<kestrava::HostSuggestion> {
    std::size_t operator()(const kestrava::HostSuggestion& h) const noexcept {
        std::size_t seed = 0;
        kestrava::hashCombine(seed, h.ip);
        kestrava::hashCombine(seed, h.name);
        if (h.detail) kestrava::hashCombine(seed, *h.detail);
        for (auto p : h.openPorts) kestrava::hashCombine(seed, p);
        return seed;
    }
};
