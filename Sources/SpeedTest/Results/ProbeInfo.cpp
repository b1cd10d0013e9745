#include "SpeedTest/Results/ProbeInfo.hpp"

#include <cmath>

#include "Base/TextTrim.hpp"
#include "LanCore/Address/IPv4Subnet.hpp"
#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava::speedresult {
using detail::JsonFields;

using nlohmann::json;
using Interface = ProbeInfo::NetworkInterface;

ProbeInfo::ProbeInfo(std::optional<std::string> name, std::optional<std::string> version, std::optional<std::string> os,
                     std::optional<int> cpuCount, std::optional<std::string> cpuModel,
                     std::vector<NetworkInterface> interfaces, std::optional<IPv4Address> address,
                     std::optional<std::uint16_t> port)
    : name(std::move(name)),
      version(std::move(version)),
      os(std::move(os)),
      cpuCount(cpuCount),
      cpuModel(std::move(cpuModel)),
      interfaces(std::move(interfaces)),
      address(address),
      port(port) {}

std::optional<std::uint64_t> Interface::linkBitsPerSecond() const {
    if (!linkMbps || !std::isfinite(*linkMbps) || !(*linkMbps > 0)) return std::nullopt;
    const double bits = *linkMbps * 1'000'000.0;
    if (bits >= 18446744073709551616.0) return std::nullopt;  // 2^64
    return static_cast<std::uint64_t>(bits);
}

std::optional<IPv4Address> Interface::ipv4() const {
    if (!ip) return std::nullopt;
    return IPv4Address::parse(*ip);
}

std::string ProbeInfo::displayName() const {
    if (name && !trimSpacesAndTabs(*name).empty()) return *name;
    if (address) return address->description();
    return "PC do Probe";
}

std::string ProbeInfo::nameAndAddress() const {
    std::string shown = displayName();
    if (address && shown != address->description()) return shown + " (" + address->description() + ")";
    return shown;
}

bool ProbeInfo::hasFeature(std::string_view word) const {
    for (const auto& f : features)
        if (f == word) return true;
    return false;
}

std::optional<Interface> ProbeInfo::facingInterface() const {
    if (address) {
        for (const auto& i : interfaces)
            if (auto a = i.ipv4(); a && *a == *address) return i;
        for (const auto& i : interfaces) {
            auto a = i.ipv4();
            if (!a || !i.prefix || i.up == false) continue;
            if (IPv4Subnet(*a, *i.prefix).contains(*address)) return i;
        }
    }
    for (const auto& i : interfaces)
        if (i.up != false && i.ip) return i;
    if (!interfaces.empty()) return interfaces.front();
    return std::nullopt;
}

std::string_view rawValue(Interface::Kind kind) {
    switch (kind) {
    case Interface::Kind::ethernet: return "ethernet";
    case Interface::Kind::wifi: return "wifi";
    case Interface::Kind::other: return "other";
    }
    return "other";
}

std::string_view label(Interface::Kind kind) {
    switch (kind) {
    case Interface::Kind::ethernet: return "cabo";
    case Interface::Kind::wifi: return "Wi-Fi";
    case Interface::Kind::other: return "outra";
    }
    return "outra";
}

void to_json(json& j, const Interface& i) {
    json out = json::object();
    JsonFields::putOptional(out, "name", i.name);
    JsonFields::putOptional(out, "description", i.adapter);
    JsonFields::putOptional(out, "ip", i.ip);
    JsonFields::putOptional(out, "prefix", i.prefix);
    JsonFields::putOptional(out, "mac", i.mac);
    JsonFields::putOptional(out, "linkMbps", i.linkMbps);
    if (i.kind) out["kind"] = std::string(rawValue(*i.kind));
    JsonFields::putOptional(out, "up", i.up);
    j = std::move(out);
}

void from_json(const json& j, Interface& i) {
    JsonFields::object(j, "interface");
    i = Interface{};
    i.name = JsonFields::lenient<std::string>(j, "name");
    i.adapter = JsonFields::lenient<std::string>(j, "description");
    i.ip = JsonFields::lenient<std::string>(j, "ip");
    i.prefix = JsonFields::lenient<int>(j, "prefix");
    i.mac = JsonFields::lenient<std::string>(j, "mac");
    i.linkMbps = JsonFields::lenient<double>(j, "linkMbps");
    if (auto kind = JsonFields::lenient<std::string>(j, "kind")) {
        if (*kind == "ethernet")
            i.kind = Interface::Kind::ethernet;
        else if (*kind == "wifi")
            i.kind = Interface::Kind::wifi;
        else
            i.kind = Interface::Kind::other;
    }
    i.up = JsonFields::lenient<bool>(j, "up");
}

void to_json(json& j, const ProbeInfo::LoadCapability& load) {
    json out = json::object();
    JsonFields::putOptional(out, "maxConnections", load.maxConnections);
    JsonFields::putOptional(out, "backlog", load.backlog);
    j = std::move(out);
}

void from_json(const json& j, ProbeInfo::LoadCapability& load) {
    JsonFields::object(j, "load");
    load.maxConnections = JsonFields::optional<int>(j, "maxConnections");
    load.backlog = JsonFields::optional<int>(j, "backlog");
}

void to_json(json& j, const ProbeInfo& info) {
    json out = json::object();
    JsonFields::putOptional(out, "name", info.name);
    JsonFields::putOptional(out, "version", info.version);
    JsonFields::putOptional(out, "os", info.os);
    JsonFields::putOptional(out, "cpuCount", info.cpuCount);
    JsonFields::putOptional(out, "cpuModel", info.cpuModel);
    out["interfaces"] = info.interfaces;
    if (info.address) out["address"] = info.address->description();
    JsonFields::putOptional(out, "port", info.port);
    out["features"] = info.features;
    if (info.load) out["load"] = *info.load;
    JsonFields::putOptional(out, "platform", info.platform);
    j = std::move(out);
}

void from_json(const json& j, ProbeInfo& info) {
    JsonFields::object(j, "agent");
    info = ProbeInfo{};
    info.name = JsonFields::lenient<std::string>(j, "name");
    info.version = JsonFields::lenient<std::string>(j, "version");
    info.os = JsonFields::lenient<std::string>(j, "os");
    info.cpuCount = JsonFields::lenient<int>(j, "cpuCount");
    info.cpuModel = JsonFields::lenient<std::string>(j, "cpuModel");
    if (auto it = j.find("interfaces"); it != j.end() && it->is_array()) {
        std::vector<Interface> list;
        bool whole = true;
        for (const auto& element : *it) {
            if (!element.is_object()) {
                whole = false;
                break;
            }
            list.push_back(element.get<Interface>());
        }
        if (whole) info.interfaces = std::move(list);
    }
    if (auto text = JsonFields::lenient<std::string>(j, "address")) info.address = IPv4Address::parse(*text);
    info.port = JsonFields::lenient<std::uint16_t>(j, "port");
    if (auto it = j.find("features"); it != j.end() && it->is_array()) {
        std::vector<std::string> words;
        bool whole = true;
        for (const auto& element : *it) {
            if (!element.is_string()) {
                whole = false;
                break;
            }
            words.push_back(element.get<std::string>());
        }
        if (whole) info.features = std::move(words);
    }
    if (auto it = j.find("load"); it != j.end()) {
        try {
            info.load = it->get<ProbeInfo::LoadCapability>();
        } catch (const std::exception&) {
            info.load = std::nullopt;
        }
    }
    info.platform = JsonFields::lenient<std::string>(j, "platform");
}

}  // namespace kestrava::speedresult
