#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"

namespace kestrava::speedresult {

// What a probe says about itself (the "agent" object of its welcome and info
// messages). Read tolerantly, member by member, so that older and foreign
// probes stay readable; known as SpeedTestResult::ProbeInfo.
struct ProbeInfo {
    struct NetworkInterface {
        enum class Kind { ethernet, wifi, other };

        std::optional<std::string> name;
        std::optional<std::string> adapter;  // JSON key "description"
        std::optional<std::string> ip;
        std::optional<int> prefix;
        std::optional<std::string> mac;
        std::optional<double> linkMbps;
        std::optional<Kind> kind;
        std::optional<bool> up;

        // nullopt when the speed is absent, not positive, not finite or beyond
        // the 64-bit range.
        std::optional<std::uint64_t> linkBitsPerSecond() const;
        std::optional<IPv4Address> ipv4() const;

        bool operator==(const NetworkInterface&) const = default;
    };

    struct LoadCapability {
        std::optional<int> maxConnections;
        std::optional<int> backlog;
        bool operator==(const LoadCapability&) const = default;
    };

    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> os;
    std::optional<int> cpuCount;
    std::optional<std::string> cpuModel;
    std::vector<NetworkInterface> interfaces;
    std::optional<IPv4Address> address;
    std::optional<std::uint16_t> port;
    std::vector<std::string> features;
    std::optional<LoadCapability> load;
    std::optional<std::string> platform;

    ProbeInfo() = default;
    ProbeInfo(std::optional<std::string> name, std::optional<std::string> version, std::optional<std::string> os,
              std::optional<int> cpuCount, std::optional<std::string> cpuModel,
              std::vector<NetworkInterface> interfaces, std::optional<IPv4Address> address,
              std::optional<std::uint16_t> port);

    // The name as stored when it holds more than blanks and tabs, else the
    // dotted address, else "PC do Probe".
    std::string displayName() const;
    // displayName and " (address)" when the address adds something.
    std::string nameAndAddress() const;

    bool supportsLoad() const { return hasFeature("load"); }
    bool supportsLargeEcho() const { return hasFeature("echoMtu"); }
    bool supportsUpdate() const { return hasFeature("update"); }
    bool supportsPeer() const { return hasFeature("peer"); }

    // The probe's interface that faced this computer.
    std::optional<NetworkInterface> facingInterface() const;

    bool operator==(const ProbeInfo&) const = default;

private:
    bool hasFeature(std::string_view word) const;
};

std::string_view rawValue(ProbeInfo::NetworkInterface::Kind kind);
std::string_view label(ProbeInfo::NetworkInterface::Kind kind);

// Tolerant: only a value that is not an object fails.
void to_json(nlohmann::json& j, const ProbeInfo& info);
void from_json(const nlohmann::json& j, ProbeInfo& info);
void to_json(nlohmann::json& j, const ProbeInfo::NetworkInterface& interface);
void from_json(const nlohmann::json& j, ProbeInfo::NetworkInterface& interface);
// Strict: an ill-typed member fails.
void to_json(nlohmann::json& j, const ProbeInfo::LoadCapability& load);
void from_json(const nlohmann::json& j, ProbeInfo::LoadCapability& load);

}  // namespace kestrava::speedresult
