#include "Platform/Net/Rtnetlink.hpp"

#include "Platform/Net/NetlinkParser.hpp"
#include "Platform/Net/NetlinkSocket.hpp"

#include <algorithm>
#include <cstring>
#include <linux/if_link.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace kestrava {

namespace {
using P = NetlinkParser;

constexpr std::size_t ifinfoSize = sizeof(ifinfomsg);
constexpr std::size_t ifaddrSize = sizeof(ifaddrmsg);
constexpr std::size_t rtmsgSize = sizeof(rtmsg);
constexpr std::size_t ndmsgSize = sizeof(ndmsg);

template <typename T>
std::optional<T> header(P::Bytes payload) {
    if (payload.size() < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, payload.data(), sizeof value);
    return value;
}

std::optional<std::array<std::uint8_t, 6>> sixBytes(P::Bytes data) {
    if (data.size() != 6) return std::nullopt;
    std::array<std::uint8_t, 6> mac;
    std::copy(data.begin(), data.end(), mac.begin());
    return mac;
}

LinkStatistics statistics64(P::Bytes data) {
    // rtnl_link_stats64: rx_packets, tx_packets, rx_bytes, tx_bytes, rx_errors,
    // tx_errors, rx_dropped, tx_dropped, multicast, collisions, …
    auto at = [&](std::size_t i) { return P::u64(data.subspan(std::min(data.size(), i * 8))).value_or(0); };
    LinkStatistics s;
    s.rxPackets = at(0);
    s.txPackets = at(1);
    s.rxBytes = at(2);
    s.txBytes = at(3);
    s.rxErrors = at(4);
    s.txErrors = at(5);
    s.rxDropped = at(6);
    s.collisions = at(9);
    return s;
}
}  // namespace

std::vector<LinkRecord> Rtnetlink::parseLinks(Bytes dump) {
    std::vector<LinkRecord> links;
    P::forEachMessage(dump, [&](std::uint16_t type, std::uint16_t, Bytes payload) {
        if (type != RTM_NEWLINK) return;
        auto info = header<ifinfomsg>(payload);
        if (!info || info->ifi_index <= 0) return;
        LinkRecord link;
        link.index = static_cast<std::uint32_t>(info->ifi_index);
        link.flags = info->ifi_flags;
        link.arpType = info->ifi_type;
        P::forEachAttribute(payload, ifinfoSize, [&](std::uint16_t attribute, Bytes data) {
            switch (attribute) {
            case IFLA_IFNAME: link.name = P::text(data); break;
            case IFLA_MTU: link.mtu = P::u32(data).value_or(0); break;
            case IFLA_ADDRESS: link.mac = sixBytes(data); break;
            case IFLA_STATS64:
                if (data.size() >= 10 * 8) link.statistics = statistics64(data);
                break;
            case IFLA_OPERSTATE:
                if (!data.empty()) link.operState = data[0];
                break;
            case IFLA_LINKINFO:
                P::forEachAttribute(data, [&](std::uint16_t inner, Bytes value) {
                    if (inner == IFLA_INFO_KIND) link.kind = P::text(value);
                });
                break;
            default: break;
            }
        });
        if (!link.name.empty()) links.push_back(std::move(link));
    });
    return links;
}

std::vector<AddressRecord> Rtnetlink::parseAddresses(Bytes dump) {
    std::vector<AddressRecord> addresses;
    P::forEachMessage(dump, [&](std::uint16_t type, std::uint16_t, Bytes payload) {
        if (type != RTM_NEWADDR) return;
        auto info = header<ifaddrmsg>(payload);
        if (!info || (info->ifa_family != AF_INET && info->ifa_family != AF_INET6)) return;
        AddressRecord record;
        record.index = info->ifa_index;
        record.family = info->ifa_family;
        record.prefixLength = info->ifa_prefixlen;
        record.scope = info->ifa_scope;
        std::optional<P::Bytes> local, address;
        P::forEachAttribute(payload, ifaddrSize, [&](std::uint16_t attribute, Bytes data) {
            if (attribute == IFA_LOCAL) local = data;
            if (attribute == IFA_ADDRESS) address = data;
        });
        // On a point-to-point link IFA_ADDRESS is the peer; IFA_LOCAL is ours.
        auto own = local ? local : address;
        if (!own) return;
        if (record.family == AF_INET) {
            auto value = P::ipv4(*own);
            if (!value || own->size() != 4) return;
            record.ipv4 = *value;
        } else {
            if (own->size() != 16) return;
            std::copy(own->begin(), own->end(), record.ipv6.begin());
        }
        addresses.push_back(record);
    });
    return addresses;
}

std::vector<RouteRecord> Rtnetlink::parseRoutes(Bytes dump) {
    std::vector<RouteRecord> routes;
    P::forEachMessage(dump, [&](std::uint16_t type, std::uint16_t, Bytes payload) {
        if (type != RTM_NEWROUTE) return;
        auto info = header<rtmsg>(payload);
        if (!info || info->rtm_family != AF_INET) return;
        RouteRecord route;
        route.table = info->rtm_table;
        route.type = info->rtm_type;
        route.destinationLength = info->rtm_dst_len;
        std::optional<P::Bytes> multipath;
        P::forEachAttribute(payload, rtmsgSize, [&](std::uint16_t attribute, Bytes data) {
            switch (attribute) {
            case RTA_TABLE: route.table = P::u32(data).value_or(route.table); break;
            case RTA_DST: route.destination = P::ipv4(data).value_or(0); break;
            case RTA_GATEWAY: route.gateway = P::ipv4(data); break;
            case RTA_OIF: route.outputInterface = P::u32(data).value_or(0); break;
            case RTA_PRIORITY: route.priority = P::u32(data).value_or(0); break;
            case RTA_MULTIPATH: multipath = data; break;
            default: break;
            }
        });
        if (!multipath) {
            routes.push_back(route);
            return;
        }
        // rtnexthop: len (16), flags (8), hops (8), ifindex (32), then attributes.
        Bytes hops = *multipath;
        std::size_t offset = 0;
        while (hops.size() - offset >= sizeof(rtnexthop)) {
            rtnexthop hop;
            std::memcpy(&hop, hops.data() + offset, sizeof hop);
            if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > hops.size() - offset) break;
            RouteRecord each = route;
            each.outputInterface = static_cast<std::uint32_t>(hop.rtnh_ifindex);
            each.gateway.reset();
            P::forEachAttribute(hops.subspan(offset + sizeof(rtnexthop), hop.rtnh_len - sizeof(rtnexthop)),
                                [&](std::uint16_t attribute, Bytes data) {
                                    if (attribute == RTA_GATEWAY) each.gateway = P::ipv4(data);
                                });
            routes.push_back(each);
            const std::size_t step = P::align(hop.rtnh_len);
            if (step >= hops.size() - offset) break;
            offset += step;
        }
    });
    return routes;
}

std::vector<NeighbourRecord> Rtnetlink::parseNeighbours(Bytes dump) {
    std::vector<NeighbourRecord> neighbours;
    P::forEachMessage(dump, [&](std::uint16_t type, std::uint16_t, Bytes payload) {
        if (type != RTM_NEWNEIGH) return;
        auto info = header<ndmsg>(payload);
        if (!info || info->ndm_family != AF_INET) return;
        NeighbourRecord record;
        record.index = static_cast<std::uint32_t>(info->ndm_ifindex);
        record.state = info->ndm_state;
        bool hasDestination = false;
        P::forEachAttribute(payload, ndmsgSize, [&](std::uint16_t attribute, Bytes data) {
            if (attribute == NDA_DST && data.size() == 4) {
                record.ipv4 = *P::ipv4(data);
                hasDestination = true;
            }
            if (attribute == NDA_LLADDR) record.mac = sixBytes(data);
        });
        if (hasDestination) neighbours.push_back(record);
    });
    return neighbours;
}

std::vector<LinkRecord> Rtnetlink::readLinks() {
    auto dump = NetlinkSocket::request(RTM_GETLINK, AF_UNSPEC, ifinfoSize);
    return dump ? parseLinks(*dump) : std::vector<LinkRecord>{};
}

std::vector<AddressRecord> Rtnetlink::readAddresses() {
    auto dump = NetlinkSocket::request(RTM_GETADDR, AF_UNSPEC, ifaddrSize);
    return dump ? parseAddresses(*dump) : std::vector<AddressRecord>{};
}

std::vector<RouteRecord> Rtnetlink::readRoutes() {
    auto dump = NetlinkSocket::request(RTM_GETROUTE, AF_INET, rtmsgSize);
    return dump ? parseRoutes(*dump) : std::vector<RouteRecord>{};
}

std::vector<NeighbourRecord> Rtnetlink::readNeighbours() {
    auto dump = NetlinkSocket::request(RTM_GETNEIGH, AF_INET, ndmsgSize);
    return dump ? parseNeighbours(*dump) : std::vector<NeighbourRecord>{};
}

namespace {
bool isDefault(const RouteRecord& r) {
    return r.type == RTN_UNICAST && r.destinationLength == 0 && r.outputInterface != 0;
}

std::vector<const RouteRecord*> mainDefaultsByMetric(const std::vector<RouteRecord>& routes) {
    std::vector<const RouteRecord*> out;
    for (const auto& r : routes)
        if (isDefault(r) && r.table == Rtnetlink::mainTable) out.push_back(&r);
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->priority < b->priority; });
    return out;
}
}  // namespace

std::vector<std::pair<std::uint32_t, std::uint32_t>> Rtnetlink::defaultGateways(
    const std::vector<RouteRecord>& routes) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> result;
    auto add = [&](const RouteRecord& r) {
        if (!r.gateway) return;
        for (const auto& [index, gateway] : result)
            if (index == r.outputInterface) return;
        result.emplace_back(r.outputInterface, *r.gateway);
    };
    for (const auto* r : mainDefaultsByMetric(routes)) add(*r);
    std::vector<const RouteRecord*> others;
    for (const auto& r : routes)
        if (isDefault(r) && r.table != mainTable && r.table != RT_TABLE_LOCAL) others.push_back(&r);
    std::stable_sort(others.begin(), others.end(), [](auto* a, auto* b) { return a->priority < b->priority; });
    for (const auto* r : others) add(*r);
    return result;
}

std::optional<std::uint32_t> Rtnetlink::primaryInterface(const std::vector<RouteRecord>& routes) {
    auto defaults = mainDefaultsByMetric(routes);
    if (defaults.empty()) return std::nullopt;
    return defaults.front()->outputInterface;
}

}  // namespace kestrava
