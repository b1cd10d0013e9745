#pragma once
#include <cstdint>

#include "LanCore/Address/IPv4Address.hpp"

namespace kestrava {

// The interface and source address a UDP reply leaves through. `automatic`
// (index 0, source 0.0.0.0) lets the system choose both.
struct ReplyRoute {
    std::uint32_t interfaceIndex = 0;
    IPv4Address source = IPv4Address::any;

    static const ReplyRoute automatic;

    friend constexpr bool operator==(const ReplyRoute&, const ReplyRoute&) noexcept = default;
};

inline constexpr ReplyRoute ReplyRoute::automatic{0, IPv4Address::any};

}  // namespace kestrava
