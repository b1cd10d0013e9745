#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"

namespace kestrava {

// One probe that answered a discovery, identified by the address its
// announcement came from.
struct DiscoveredProbe {
    IPv4Address address;
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> os;
    std::optional<std::string> reportedIP;
    std::uint16_t tcpPort = 0;
    bool busy = false;
    std::optional<std::vector<std::string>> features;

    // The name as announced when it holds anything but spaces and tabs,
    // otherwise the dotted address.
    std::string displayName() const;
    // The symbol that pictures the probe's computer.
    std::string systemImage() const;
    bool supportsLoad() const;
    // The feature word is listed (exact letters).
    bool hasFeature(std::string_view word) const;

    friend bool operator==(const DiscoveredProbe&, const DiscoveredProbe&) = default;
};

// "address" as dotted text, "tcpPort" and "busy" always; the texts and
// "features" only when present. Reading requires the three.
void to_json(nlohmann::json& j, const DiscoveredProbe& probe);
void from_json(const nlohmann::json& j, DiscoveredProbe& probe);

}  // namespace kestrava

template <>
struct std::hash<kestrava::DiscoveredProbe> {
    std::size_t operator()(const kestrava::DiscoveredProbe& p) const noexcept;
};
