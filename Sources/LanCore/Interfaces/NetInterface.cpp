#include "LanCore/Interfaces/NetInterface.hpp"

#include "Base/DecodingError.hpp"
#include "Base/HashCombine.hpp"

#include <nlohmann/json.hpp>

namespace kestrava {

namespace {
bool routable(const IPv4Subnet& s) { return !s.address.isLinkLocal(); }
}  // namespace

bool NetInterface::isConnected() const noexcept {
    if (!hasLink) return false;
    for (const auto& s : ipv4)
        if (routable(s)) return true;
    return false;
}

bool NetInterface::isSelectable() const noexcept {
    switch (kind) {
    case Kind::wifi: return true;
    case Kind::ethernet:
        return isUSB || hasLink || !ipv4.empty() || !macAddress || !macAddress->isLocallyAdministered();
    case Kind::thunderbolt:
    case Kind::bridge:
    case Kind::vpn:
    case Kind::cellular:
    case Kind::other: return !ipv4.empty();
    }
    return !ipv4.empty();
}

std::optional<IPv4Subnet> NetInterface::primarySubnet() const noexcept {
    for (const auto& s : ipv4)
        if (routable(s)) return s;
    if (!ipv4.empty()) return ipv4.front();
    return std::nullopt;
}

std::optional<IPv4Address> NetInterface::ipv4Address() const noexcept {
    auto subnet = primarySubnet();
    if (!subnet) return std::nullopt;
    return subnet->address;
}

std::optional<double> NetInterface::linkSpeedMbps() const noexcept {
    if (!linkSpeedBitsPerSecond) return std::nullopt;
    return static_cast<double>(*linkSpeedBitsPerSecond) / 1'000'000.0;
}

NetworkContext NetInterface::context() const {
    return NetworkContext{bsdName,    index,      displayName,           kind, primarySubnet(), gateway,
                          dnsServers, macAddress, linkSpeedBitsPerSecond};
}

std::string_view NetInterface::rawValue(Duplex duplex) noexcept { return duplex == Duplex::full ? "full" : "half"; }

std::string_view NetInterface::label(Duplex duplex) noexcept {
    return duplex == Duplex::full ? "full-duplex" : "half-duplex";
}

std::optional<NetInterface::Duplex> NetInterface::duplexFromRaw(std::string_view text) noexcept {
    if (text == "full") return Duplex::full;
    if (text == "half") return Duplex::half;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const NetInterface::Duplex& duplex) { j = std::string(NetInterface::rawValue(duplex)); }

void from_json(const nlohmann::json& j, NetInterface::Duplex& duplex) {
    std::optional<NetInterface::Duplex> value;
    if (j.is_string()) value = NetInterface::duplexFromRaw(j.get_ref<const std::string&>());
    if (!value) throw DecodingError("Duplex inválido: " + (j.is_string() ? j.get<std::string>() : j.dump()));
    duplex = *value;
}

}  // namespace kestrava

std::size_t std::hash<kestrava::NetInterface>::operator()(const kestrava::NetInterface& i) const noexcept {
    using kestrava::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, i.bsdName);
    hashCombine(seed, i.displayName);
    hashCombine(seed, static_cast<int>(i.kind));
    hashCombine(seed, i.index);
    if (i.macAddress) hashCombine(seed, *i.macAddress);
    hashCombine(seed, (int(i.isUSB) << 3) | (int(i.isHardware) << 2) | (int(i.isUp) << 1) | int(i.hasLink));
    for (const auto& s : i.ipv4) hashCombine(seed, s);
    for (const auto& s : i.ipv6) hashCombine(seed, s);
    if (i.gateway) hashCombine(seed, *i.gateway);
    hashCombine(seed, i.isPrimary);
    hashCombine(seed, i.mtu);
    if (i.linkSpeedBitsPerSecond) hashCombine(seed, *i.linkSpeedBitsPerSecond);
    if (i.duplex) hashCombine(seed, static_cast<int>(*i.duplex));
    hashCombine(seed, i.counters);
    for (const auto& s : i.dnsServers) hashCombine(seed, s);
    return seed;
}
