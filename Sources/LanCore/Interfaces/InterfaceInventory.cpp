#include "LanCore/Interfaces/InterfaceInventory.hpp"

#include "Base/LocalizedCompare.hpp"
#include "Platform/Net/ResolverConfiguration.hpp"
#include "Platform/Net/Rtnetlink.hpp"
#include "Platform/Net/SysClassNet.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kestrava {

namespace {
constexpr std::uint32_t flagUp = 0x1;        // IFF_UP
constexpr std::uint32_t flagRunning = 0x40;  // IFF_RUNNING

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

InterfaceCounters countersOf(const LinkStatistics& s) {
    return InterfaceCounters{s.rxBytes,  s.txBytes,  s.rxPackets,  s.txPackets,
                             s.rxErrors, s.txErrors, s.collisions, s.rxDropped};
}

std::optional<MACAddress> macOf(const std::optional<std::array<std::uint8_t, 6>>& bytes) {
    if (!bytes) return std::nullopt;
    return MACAddress(*bytes);
}

std::string ipv6Text(const std::array<std::uint8_t, 16>& bytes, std::uint32_t index, bool& ok) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    std::memcpy(&address.sin6_addr, bytes.data(), 16);
    // Scoped addresses print with their interface, as the resolver prints them.
    if (IN6_IS_ADDR_LINKLOCAL(&address.sin6_addr) || IN6_IS_ADDR_MC_LINKLOCAL(&address.sin6_addr))
        address.sin6_scope_id = index;
    char host[1025] = {};
    ok = ::getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                       NI_NUMERICHOST) == 0;
    return ok ? std::string(host) : std::string();
}
}  // namespace

// ---- Rules ----

bool InterfaceInventory::isIgnored(std::string_view name) noexcept {
    for (auto prefix : ignoredPrefixes)
        if (name.starts_with(prefix)) return true;
    return false;
}

bool InterfaceInventory::containsCaseInsensitive(std::string_view text, std::string_view word) noexcept {
    if (word.empty()) return true;
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && lower(text[i + k]) == lower(word[k])) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

NetInterface::Kind InterfaceInventory::classify(std::string_view name, const std::optional<std::string>& scType,
                                                const std::optional<std::string>& displayName) {
    using Kind = NetInterface::Kind;
    if (scType) {
        const std::string& type = *scType;
        if (type == typeIEEE80211) return Kind::wifi;
        if (type == typeBridge) return Kind::bridge;
        if (type == typeWWAN) return Kind::cellular;
        if (type == typePPP || type == typeIPSec) return Kind::vpn;
        if (type == typeEthernet)
            return displayName && containsCaseInsensitive(*displayName, "Thunderbolt") ? Kind::thunderbolt
                                                                                       : Kind::ethernet;
    }
    for (auto prefix : {"utun", "ipsec", "ppp", "tun", "tap"})
        if (name.starts_with(prefix)) return Kind::vpn;
    if (name.starts_with("bridge")) return Kind::bridge;
    if (name.starts_with("en")) return Kind::ethernet;
    return Kind::other;
}

std::string InterfaceInventory::fallbackDisplayName(std::string_view name, NetInterface::Kind kind) {
    switch (kind) {
    case NetInterface::Kind::bridge: return "Ponte (" + std::string(name) + ")";
    case NetInterface::Kind::vpn: return "VPN (" + std::string(name) + ")";
    default: return std::string(name);
    }
}

std::optional<MACAddress> InterfaceInventory::bestMAC(const std::optional<MACAddress>& linkLayer,
                                                      const std::optional<MACAddress>& systemConfiguration) {
    if (!linkLayer) return systemConfiguration;
    if (linkLayer->isPrivacyPlaceholder()) return systemConfiguration;
    if (!linkLayer->isZero()) return linkLayer;
    return systemConfiguration ? systemConfiguration : linkLayer;
}

int InterfaceInventory::score(const NetInterface& r) noexcept {
    int s = 0;
    if (r.isPrimary) s -= 100;
    if (r.isConnected()) s -= 50;
    switch (r.kind) {
    case NetInterface::Kind::wifi: s -= 8; break;
    case NetInterface::Kind::ethernet: s -= r.isUSB ? 12 : 10; break;
    case NetInterface::Kind::thunderbolt: s -= 2; break;
    case NetInterface::Kind::bridge: s -= 2; break;
    case NetInterface::Kind::vpn: s -= 1; break;
    case NetInterface::Kind::cellular:
    case NetInterface::Kind::other: break;
    }
    return s;
}

int InterfaceInventory::naturalCompare(std::string_view a, std::string_view b) noexcept {
    return kestrava::naturalCompare(a, b);
}

bool InterfaceInventory::sortOrder(const NetInterface& a, const NetInterface& b) {
    const int sa = score(a), sb = score(b);
    if (sa != sb) return sa < sb;
    if (int c = naturalCompare(a.bsdName, b.bsdName); c != 0) return c < 0;
    return a.bsdName < b.bsdName;  // a strict order even for names alike but for case
}

// ---- Merge ----

std::vector<NetInterface> InterfaceInventory::merge(const Sources& src) {
    std::vector<NetInterface> out;
    for (const auto& [index, link] : src.links) {
        const std::string& name = link.name;
        if (isIgnored(name)) continue;
        const SCName* sc = nullptr;
        if (auto it = src.names.find(name); it != src.names.end()) sc = &it->second;
        const auto kind = classify(name, sc ? std::optional<std::string>(sc->type) : std::nullopt,
                                   sc ? std::optional<std::string>(sc->displayName) : std::nullopt);
        const auto media = src.media ? src.media(name) : std::nullopt;
        const bool hasLink =
            media && media->active ? *media->active : (link.flags & flagUp) != 0 && (link.flags & flagRunning) != 0;

        NetInterface r;
        r.bsdName = name;
        r.displayName = sc ? sc->displayName : fallbackDisplayName(name, kind);
        r.kind = kind;
        r.index = link.index;
        r.macAddress = bestMAC(link.mac, sc ? sc->hardwareAddress : std::nullopt);
        r.isUSB = containsCaseInsensitive(r.displayName, "USB");
        r.isHardware = sc && (kind == NetInterface::Kind::wifi || kind == NetInterface::Kind::ethernet ||
                              kind == NetInterface::Kind::thunderbolt);
        r.isUp = (link.flags & flagUp) != 0;
        r.hasLink = hasLink;
        if (auto it = src.addresses.find(name); it != src.addresses.end()) {
            r.ipv4 = it->second.ipv4;
            r.ipv6 = it->second.ipv6;
        }

        const ServiceState::Entry* service = nullptr;
        if (auto it = src.service.byInterface.find(name); it != src.service.byInterface.end()) service = &it->second;
        if (service && service->router)
            r.gateway = service->router;
        else if (auto it = src.gateways.find(link.index); it != src.gateways.end())
            r.gateway = it->second;

        r.isPrimary = src.service.primaryInterface && *src.service.primaryInterface == name;
        r.mtu = static_cast<int>(link.mtu);
        if (hasLink && link.baudrate != 0) r.linkSpeedBitsPerSecond = link.baudrate;
        if (media && hasLink) r.duplex = media->duplex;
        auto counters = src.counters ? src.counters(link.index) : std::nullopt;
        r.counters = counters ? *counters : link.counters;

        const std::vector<std::string>* dns = nullptr;
        if (service && !service->dns.empty())
            dns = &service->dns;
        else if (r.isPrimary)
            dns = &src.service.globalDNS;
        if (dns)
            for (const auto& text : *dns)
                if (auto address = IPv4Address::parse(text)) r.dnsServers.push_back(*address);
        out.push_back(std::move(r));
    }
    std::sort(out.begin(), out.end(), sortOrder);
    return out;
}

// ---- Linux readers ----

std::map<std::uint32_t, InterfaceInventory::LinkInfo> InterfaceInventory::linkLayerFrom(
    const std::vector<LinkRecord>& links,
    const std::function<std::optional<std::uint64_t>(const std::string&)>& speedMbps) {
    std::map<std::uint32_t, LinkInfo> out;
    for (const auto& l : links) {
        LinkInfo info;
        info.name = l.name;
        info.index = l.index;
        info.flags = l.flags;
        info.mtu = l.mtu;
        if (speedMbps)
            if (auto mbps = speedMbps(l.name)) info.baudrate = *mbps * 1'000'000ull;
        info.mac = macOf(l.mac);
        if (l.statistics) info.counters = countersOf(*l.statistics);
        out[l.index] = std::move(info);  // a later record of an index replaces the earlier
    }
    return out;
}

std::map<std::string, InterfaceInventory::AddressInfo> InterfaceInventory::addressesFrom(
    const std::vector<AddressRecord>& addresses, const std::map<std::uint32_t, std::string>& names) {
    std::map<std::string, AddressInfo> out;
    for (const auto& a : addresses) {
        auto name = names.find(a.index);
        if (name == names.end()) continue;
        if (a.family == AF_INET) {
            out[name->second].ipv4.emplace_back(IPv4Address(a.ipv4), static_cast<int>(a.prefixLength));
        } else if (a.family == AF_INET6) {
            bool ok = false;
            auto text = ipv6Text(a.ipv6, a.index, ok);
            if (ok) out[name->second].ipv6.push_back(std::move(text));
        }
    }
    return out;
}

std::optional<InterfaceInventory::SCName> InterfaceInventory::systemName(const SysNetDevice& d) {
    constexpr int arpEthernet = 1, arpPPP = 512, arpTunnel = 768, arpTunnel6 = 769, arpSit = 776, arpGre = 778,
                  arpGre6 = 823;
    SCName sc;
    sc.hardwareAddress = macOf(d.address);
    if (d.wireless || d.devType == "wlan") {
        sc.type = std::string(typeIEEE80211);
        sc.displayName = "Wi-Fi";
    } else if (d.bridge || d.devType == "bridge") {
        sc.type = std::string(typeBridge);
        sc.displayName = fallbackDisplayName(d.name, NetInterface::Kind::bridge);
    } else if (d.devType == "wwan") {
        sc.type = std::string(typeWWAN);
        sc.displayName = "Celular (" + d.name + ")";
    } else if (d.arpType == arpPPP) {
        sc.type = std::string(typePPP);
        sc.displayName = fallbackDisplayName(d.name, NetInterface::Kind::vpn);
    } else if (d.tunFlags || d.devType == "wireguard" || d.devType == "xfrm" || d.arpType == arpTunnel ||
               d.arpType == arpTunnel6 || d.arpType == arpSit || d.arpType == arpGre || d.arpType == arpGre6) {
        // Tunnels of every sort count as the VPN family the classification knows.
        sc.type = std::string(typeIPSec);
        sc.displayName = fallbackDisplayName(d.name, NetInterface::Kind::vpn);
    } else if (d.hasDevice && d.arpType == arpEthernet) {
        sc.type = std::string(typeEthernet);
        if (d.bus == "usb")
            sc.displayName = "Ethernet USB";
        else if (d.bus == "thunderbolt")
            sc.displayName = "Thunderbolt Ethernet";
        else
            sc.displayName = "Ethernet";
    } else {
        return std::nullopt;
    }
    return sc;
}

std::map<std::uint32_t, IPv4Address> InterfaceInventory::gatewaysFrom(const std::vector<RouteRecord>& routes) {
    std::map<std::uint32_t, IPv4Address> out;
    for (const auto& [index, gateway] : Rtnetlink::defaultGateways(routes)) out.emplace(index, IPv4Address(gateway));
    return out;
}

InterfaceInventory::ServiceState InterfaceInventory::serviceStateFrom(
    const std::vector<RouteRecord>& routes, const std::map<std::uint32_t, std::string>& names,
    std::vector<std::string> globalDNS, const std::map<std::uint32_t, std::vector<std::string>>& linkDNS) {
    ServiceState state;
    if (auto primary = Rtnetlink::primaryInterface(routes))
        if (auto it = names.find(*primary); it != names.end()) state.primaryInterface = it->second;
    state.globalDNS = std::move(globalDNS);
    for (const auto& [index, servers] : linkDNS) {
        auto name = names.find(index);
        if (name == names.end()) continue;
        ServiceState::Entry entry;
        for (const auto& s : servers)
            if (IPv4Address::parse(s)) entry.dns.push_back(s);
        state.byInterface[name->second] = std::move(entry);
    }
    return state;
}

std::optional<InterfaceInventory::MediaInfo> InterfaceInventory::mediaFrom(const SysNetDevice& d) {
    MediaInfo media;
    media.active = d.carrier;
    if (d.duplex) media.duplex = NetInterface::duplexFromRaw(*d.duplex);
    return media;
}

std::optional<InterfaceInventory::MediaInfo> InterfaceInventory::readMedia(const std::string& name) {
    auto state = SysClassNet().linkState(name);
    if (!state) return std::nullopt;
    return mediaFrom(*state);
}

std::optional<InterfaceCounters> InterfaceInventory::readCounters(std::uint32_t index) {
    char name[IF_NAMESIZE + 1] = {};
    if (index == 0 || ::if_indextoname(index, name) == nullptr) return std::nullopt;
    auto stats = SysClassNet().statistics(name);
    if (!stats) return std::nullopt;
    return countersOf(*stats);
}

InterfaceInventory::Sources InterfaceInventory::readSources() {
    Sources src;
    const auto links = Rtnetlink::readLinks();
    std::map<std::uint32_t, std::string> names;
    for (const auto& l : links) names[l.index] = l.name;

    const SysClassNet sysfs;
    std::map<std::string, SysNetDevice> devices;
    for (const auto& l : links)
        if (auto d = sysfs.device(l.name)) devices.emplace(l.name, std::move(*d));

    src.links = linkLayerFrom(links, [&](const std::string& name) -> std::optional<std::uint64_t> {
        auto it = devices.find(name);
        return it == devices.end() ? std::nullopt : it->second.speedMbps;
    });
    src.addresses = addressesFrom(Rtnetlink::readAddresses(), names);
    for (const auto& [name, device] : devices)
        if (auto sc = systemName(device)) src.names.emplace(name, std::move(*sc));
    const auto routes = Rtnetlink::readRoutes();
    const ResolverConfiguration resolver;
    src.service = serviceStateFrom(routes, names, resolver.globalServers(), resolver.linkServers());
    src.gateways = gatewaysFrom(routes);
    src.media = [](const std::string& name) { return readMedia(name); };
    src.counters = [](std::uint32_t index) { return readCounters(index); };
    return src;
}

std::vector<NetInterface> InterfaceInventory::snapshot() { return merge(readSources()); }

}  // namespace kestrava
