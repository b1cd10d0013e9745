#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Address/IPv4Subnet.hpp"
#include "LanCore/Address/MACAddress.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// The one interface a test runs through, as results and reports store it.
struct NetworkContext {
    std::string interfaceName;  // the system's interface name
    std::uint32_t interfaceIndex = 0;
    std::string displayName;
    InterfaceKind kind = InterfaceKind::other;
    std::optional<IPv4Subnet> subnet;
    std::optional<IPv4Address> gateway;
    std::vector<IPv4Address> dnsServers;
    std::optional<MACAddress> macAddress;
    std::optional<std::uint64_t> linkSpeedBitsPerSecond;

    // This machine's address on that interface: the address of subnet.
    std::optional<IPv4Address> localAddress() const noexcept {
        if (!subnet) return std::nullopt;
        return subnet->address;
    }

    // "Ethernet (enp3s0)": the name shown and the system's name, the latter
    // only once: a display name that is the system name ("c0") or already
    // names it ("VPN (o1)") stands alone.
    std::string label() const { return label(displayName, interfaceName); }
    static std::string label(const std::string& displayName, const std::string& systemName);

    friend bool operator==(const NetworkContext&, const NetworkContext&) = default;
};

// JSON with the field names as keys; the four optional keys are left out when
// absent (never null). Decoding is strict: the five required keys must be
// present with their types, kind must be one of the raw texts, addresses,
// subnet and MAC must parse; a missing or null optional key reads as absent.
void to_json(nlohmann::json& j, const NetworkContext& context);
// The same with the keys in the order of the fields, for writers that keep it.
void to_json(nlohmann::ordered_json& j, const NetworkContext& context);
void from_json(const nlohmann::json& j, NetworkContext& context);

}  // namespace kestrava

template <>
struct std::hash<kestrava::NetworkContext> {
    std::size_t operator()(const kestrava::NetworkContext& c) const noexcept;
};
