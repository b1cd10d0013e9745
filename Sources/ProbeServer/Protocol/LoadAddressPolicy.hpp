#pragma once
#include "LanCore/Address/IPv4Address.hpp"

namespace kestrava {

// Which client addresses may run a load test or a probe-to-probe test: the
// local ranges only, so that the probe cannot be aimed beyond the local network.
struct LoadAddressPolicy {
    LoadAddressPolicy() = delete;

    // True exactly for 10/8, 172.16/12, 169.254/16, 192.168/16 and 127/8
    // (unlike IPv4Address::isPrivate, not for 100.64/10).
    static constexpr bool allows(IPv4Address address) noexcept {
        const std::uint32_t a = address.raw;
        return (a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xA9FE || (a >> 16) == 0xC0A8 || (a >> 24) == 127;
    }
};

}  // namespace kestrava
