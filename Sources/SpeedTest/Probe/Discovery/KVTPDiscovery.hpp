#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

namespace kestrava {

// The discovery datagrams: the 5-byte request ("KVQD", 0x01) and the
// probe's announcement ("KVQA" and a JSON object).
struct KVTPDiscovery {
    KVTPDiscovery() = delete;

    // Every key optional; a missing key or null is absent, any key of another
    // type makes the whole announcement unreadable.
    struct Announcement {
        std::optional<std::string> name, version, os, ip;
        std::optional<std::uint16_t> tcpPort;
        std::optional<bool> busy;
        std::optional<std::vector<std::string>> features;
        friend bool operator==(const Announcement&, const Announcement&) = default;
    };

    static constexpr std::size_t requestSize = 5;
    static std::array<std::uint8_t, requestSize> request() noexcept;

    // The JSON after the tag; nullopt when it is not a readable announcement.
    static std::optional<Announcement> decode(std::span<const std::uint8_t> json) noexcept;
    // A whole datagram from sender; nullopt when it is shorter than 5 bytes,
    // carries another tag or holds no readable announcement. Without
    // "tcpPort" the probe's TCP port is the discovery port.
    static std::optional<DiscoveredProbe> probe(IPv4Address sender, std::span<const std::uint8_t> datagram,
                                                std::uint16_t discoveryPort) noexcept;
};

}  // namespace kestrava
