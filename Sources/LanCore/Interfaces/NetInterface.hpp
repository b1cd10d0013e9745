#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Address/IPv4Subnet.hpp"
#include "LanCore/Address/MACAddress.hpp"
#include "LanCore/Interfaces/InterfaceCounters.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// One network interface as the inventory read it. Equal only when every
// field, counters included, is equal. Its identity is bsdName.
struct NetInterface {
    using Kind = InterfaceKind;

    enum class Duplex { full, half };

    std::string bsdName;      // the system's name, "eth0", "wlp2s0"
    std::string displayName;  // the name shown to the user
    Kind kind = Kind::other;
    std::uint32_t index = 0;
    std::optional<MACAddress> macAddress;
    bool isUSB = false;
    bool isHardware = false;
    bool isUp = false;
    bool hasLink = false;
    std::vector<IPv4Subnet> ipv4;
    std::vector<std::string> ipv6;
    std::optional<IPv4Address> gateway;
    bool isPrimary = false;
    int mtu = 0;
    std::optional<std::uint64_t> linkSpeedBitsPerSecond;
    std::optional<Duplex> duplex;
    InterfaceCounters counters;
    std::vector<IPv4Address> dnsServers;

    const std::string& id() const noexcept { return bsdName; }

    // Has link and an IPv4 address outside 169.254.0.0/16: usable for a test.
    bool isConnected() const noexcept;
    // Offered to the user for choice.
    bool isSelectable() const noexcept;
    // The first address that is not link-local, else the first; nothing without any.
    std::optional<IPv4Subnet> primarySubnet() const noexcept;
    std::optional<IPv4Address> ipv4Address() const noexcept;
    // Decimal megabits per second.
    std::optional<double> linkSpeedMbps() const noexcept;
    NetworkContext context() const;

    friend bool operator==(const NetInterface&, const NetInterface&) = default;

    static constexpr std::array<Duplex, 2> allDuplexes{Duplex::full, Duplex::half};
    static std::string_view rawValue(Duplex duplex) noexcept;  // "full", "half"
    static std::string_view label(Duplex duplex) noexcept;     // "full-duplex", "half-duplex"
    // Exact, case-sensitive raw text; nothing otherwise.
    static std::optional<Duplex> duplexFromRaw(std::string_view text) noexcept;
};

// JSON of a duplex: its raw text; another text fails to decode.
void to_json(nlohmann::json& j, const NetInterface::Duplex& duplex);
void from_json(const nlohmann::json& j, NetInterface::Duplex& duplex);

}  // namespace kestrava

template <>
struct std::hash<kestrava::NetInterface> {
    std::size_t operator()(const kestrava::NetInterface& i) const noexcept;
};
