#pragma once
#include "LanCore/Address/IPv4Address.hpp"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace kestrava {

// A target of the LAN speed test: an OpenSpeedTest server the user typed, or
// a probe tested by its address.
struct LANTarget {
    static constexpr std::uint16_t defaultPort = 3000;
    static constexpr std::uint16_t defaultHTTPSPort = 3001;

    IPv4Address host;
    std::uint16_t port = defaultPort;
    bool https = false;
    std::optional<std::string> name;
    std::optional<bool> isProbe;  // true or absent, never false

    LANTarget() = default;
    // Without https, TLS exactly on the HTTPS port 3001.
    LANTarget(IPv4Address host, std::uint16_t port, std::optional<bool> https = std::nullopt,
              std::optional<std::string> name = std::nullopt, bool isProbe = false);

    // "192.168.0.20:3001/tls"; "/tls" only over HTTPS.
    std::string id() const;
    // "http://192.168.0.20:3000", or "Kestrava Probe em 192.168.0.20" for a probe.
    std::string urlText() const;

    friend bool operator==(const LANTarget&, const LANTarget&) = default;
};

// "host", "port", "https", and "name" and "isProbe" when present. Reading
// requires the first three (DecodingError when one is missing or malformed);
// the other two may be missing or null.
void to_json(nlohmann::json& j, const LANTarget& target);
void from_json(const nlohmann::json& j, LANTarget& target);

}  // namespace kestrava

template <>
struct std::hash<kestrava::LANTarget> {
    std::size_t operator()(const kestrava::LANTarget& t) const noexcept;
};
