#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/NetInterface.hpp"
#include "ProbeServer/Engine/HostInfo/ProbeLoadCapability.hpp"
#include "ProbeServer/Protocol/JSON.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// How the probe describes itself to clients: the "agent" object of the
// welcome and info messages.
struct ProbeHostInfo {
    struct Interface {
        enum class Kind { ethernet, wifi, other };

        std::string bsdName;
        std::string displayName;
        IPv4Address ip;
        int prefix = 0;
        std::optional<std::string> mac;
        std::optional<double> linkMbps;
        Kind kind = Kind::other;
        bool up = false;
        NetInterface::Kind detailedKind = NetInterface::Kind::other;
        bool isPrimary = false;

        static const char* rawValue(Kind kind) noexcept;  // "ethernet", "wifi", "other"
        friend bool operator==(const Interface&, const Interface&) = default;
    };

    std::string name;
    std::string os;
    std::string osShort;
    std::optional<std::string> model;
    std::optional<std::string> hardwareModel;
    std::string cpuModel;
    int cpuCount = 0;
    std::optional<std::string> cpuTopology;
    std::vector<Interface> interfaces;
    std::string version;
    std::optional<ProbeLoadCapability> load;
    bool peer = false;

    // The "agent" object, keys in their fixed order.
    JSON json() const;
    // "load" with a load capability, "echoMtu" always, "peer" when it can originate.
    static std::vector<std::string> features(bool load, bool peer);

    // The address to announce for a datagram that came in on the interface
    // (0 or nothing: unknown): that interface's address, else the primary
    // interface's, else the first one's; nothing without interfaces.
    std::optional<std::string> announceIP(std::optional<std::uint32_t> interfaceIndex) const;
    std::optional<std::string> announceIP(
        std::optional<std::uint32_t> interfaceIndex,
        const std::function<std::optional<std::string>(std::uint32_t)>& nameOfIndex) const;

    // The described interfaces of an inventory: those with an IPv4 address, in order.
    static std::vector<Interface> describe(const std::vector<NetInterface>& inventory);

    friend bool operator==(const ProbeHostInfo&, const ProbeHostInfo&) = default;
};

}  // namespace kestrava
