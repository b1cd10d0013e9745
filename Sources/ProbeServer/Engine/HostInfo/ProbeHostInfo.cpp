#include "ProbeServer/Engine/HostInfo/ProbeHostInfo.hpp"

#include <net/if.h>

namespace kestrava {

const char* ProbeHostInfo::Interface::rawValue(Kind kind) noexcept {
    switch (kind) {
    case Kind::ethernet: return "ethernet";
    case Kind::wifi: return "wifi";
    case Kind::other: return "other";
    }
    return "other";
}

std::vector<std::string> ProbeHostInfo::features(bool load, bool peer) {
    std::vector<std::string> out;
    if (load) out.emplace_back("load");
    out.emplace_back("echoMtu");
    if (peer) out.emplace_back("peer");
    return out;
}

JSON ProbeHostInfo::json() const {
    JSON::Object agent;
    agent.emplace_back("name", JSON::string(name));
    agent.emplace_back("version", JSON::string(version));
    agent.emplace_back("os", JSON::string(os));
    agent.emplace_back("cpuCount", JSON::integer(cpuCount));
    agent.emplace_back("cpuModel", JSON::string(cpuModel));
    if (model) agent.emplace_back("model", JSON::string(*model));
    if (hardwareModel) agent.emplace_back("hardwareModel", JSON::string(*hardwareModel));
    if (cpuTopology) agent.emplace_back("cpuTopology", JSON::string(*cpuTopology));
    JSON::Array list;
    for (const auto& i : interfaces) {
        JSON::Object o;
        o.emplace_back("name", JSON::string(i.bsdName));
        o.emplace_back("description", JSON::string(i.displayName));
        o.emplace_back("ip", JSON::string(i.ip.description()));
        o.emplace_back("prefix", JSON::integer(i.prefix));
        if (i.mac) o.emplace_back("mac", JSON::string(*i.mac));
        if (i.linkMbps) o.emplace_back("linkMbps", JSON::number(*i.linkMbps, 1));
        o.emplace_back("kind", JSON::string(Interface::rawValue(i.kind)));
        o.emplace_back("up", JSON::boolean(i.up));
        list.push_back(JSON::object(std::move(o)));
    }
    agent.emplace_back("interfaces", JSON::array(std::move(list)));
    JSON::Array words;
    for (auto& w : features(load.has_value(), peer)) words.push_back(JSON::string(std::move(w)));
    agent.emplace_back("features", JSON::array(std::move(words)));
    if (load)
        agent.emplace_back("load", JSON::object({{"maxConnections", JSON::integer(load->maxConnections)},
                                                 {"backlog", JSON::integer(load->backlog)}}));
    return JSON::object(std::move(agent));
}

std::optional<std::string> ProbeHostInfo::announceIP(std::optional<std::uint32_t> interfaceIndex) const {
    return announceIP(interfaceIndex, [](std::uint32_t index) -> std::optional<std::string> {
        char name[IF_NAMESIZE + 1] = {};
        if (::if_indextoname(index, name) == nullptr) return std::nullopt;
        return std::string(name);
    });
}

std::optional<std::string> ProbeHostInfo::announceIP(
    std::optional<std::uint32_t> interfaceIndex,
    const std::function<std::optional<std::string>(std::uint32_t)>& nameOfIndex) const {
    if (interfaceIndex && *interfaceIndex != 0 && nameOfIndex)
        if (auto name = nameOfIndex(*interfaceIndex))
            for (const auto& i : interfaces)
                if (i.bsdName == *name) return i.ip.description();
    if (interfaces.empty()) return std::nullopt;
    for (const auto& i : interfaces)
        if (i.isPrimary) return i.ip.description();
    return interfaces.front().ip.description();
}

std::vector<ProbeHostInfo::Interface> ProbeHostInfo::describe(const std::vector<NetInterface>& inventory) {
    std::vector<Interface> out;
    for (const auto& n : inventory) {
        auto subnet = n.primarySubnet();
        if (!subnet) continue;
        Interface i;
        i.bsdName = n.bsdName;
        i.displayName = n.displayName;
        i.ip = subnet->address;
        i.prefix = subnet->prefixLength();
        i.kind = n.kind == NetInterface::Kind::wifi       ? Interface::Kind::wifi
                 : n.kind == NetInterface::Kind::ethernet ? Interface::Kind::ethernet
                                                          : Interface::Kind::other;
        i.detailedKind = n.kind;
        if (n.macAddress && !n.macAddress->isPrivacyPlaceholder() && !n.macAddress->isZero())
            i.mac = n.macAddress->description();
        i.linkMbps = n.linkSpeedMbps();
        i.up = n.isUp && n.hasLink;
        i.isPrimary = n.isPrimary;
        out.push_back(std::move(i));
    }
    return out;
}

}  // namespace kestrava
