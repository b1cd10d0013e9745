#include "NetlinkBuilder.hpp"
#include "Platform/Net/NetlinkParser.hpp"
#include "Platform/Net/Rtnetlink.hpp"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_link.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

namespace kestrava {
namespace {

using testing::NetlinkBuilder;

ifinfomsg link(int index, unsigned flags) {
    ifinfomsg m{};
    m.ifi_family = AF_UNSPEC;
    m.ifi_index = index;
    m.ifi_flags = flags;
    m.ifi_type = 1;
    return m;
}

TEST(NetlinkParser, WalkStopsAtZeroOrOverlongLengthAndKeepsEarlierMessages) {
    auto bytes = NetlinkBuilder()
                     .message(RTM_NEWLINK, link(1, 0))
                     .text(IFLA_IFNAME, "eth0")
                     .message(RTM_NEWLINK, link(2, 0))
                     .text(IFLA_IFNAME, "eth1")
                     .build();
    const std::size_t firstLength = [&] {
        std::uint32_t l;
        std::memcpy(&l, bytes.data(), 4);
        return l;
    }();

    struct Case {
        const char* what;
        std::uint32_t secondLength;
        std::size_t expected;
    };
    for (auto c : {Case{"intact", 0xFFFFFFFF, 2}, Case{"zero length", 0, 1}, Case{"runs past the end", 4096, 1}}) {
        auto copy = bytes;
        if (c.secondLength != 0xFFFFFFFF) std::memcpy(copy.data() + firstLength, &c.secondLength, 4);
        EXPECT_EQ(Rtnetlink::parseLinks(copy).size(), c.expected) << c.what;
    }
    // A buffer shorter than one header holds nothing.
    EXPECT_TRUE(Rtnetlink::parseLinks(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10)).empty());
}

TEST(NetlinkParser, AttributesDropTheNestedFlagAndStopAtABadLength) {
    std::vector<std::uint8_t> bytes = NetlinkBuilder::attributeBytes(IFLA_LINKINFO | NLA_F_NESTED, "ab", 2);
    auto bad = NetlinkBuilder::attributeBytes(3, "xyz", 3);
    bad[0] = 200;  // longer than what is left
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    std::vector<std::uint16_t> types;
    NetlinkParser::forEachAttribute(bytes, [&](std::uint16_t t, NetlinkParser::Bytes) { types.push_back(t); });
    EXPECT_EQ(types, std::vector<std::uint16_t>{IFLA_LINKINFO});
}

TEST(Rtnetlink, ParsesALinkWithItsAddressCountersAndKind) {
    rtnl_link_stats64 stats{};
    stats.rx_bytes = 1000;
    stats.tx_bytes = 2000;
    stats.rx_packets = 10;
    stats.tx_packets = 20;
    stats.rx_errors = 1;
    stats.tx_errors = 2;
    stats.rx_dropped = 3;
    stats.collisions = 4;
    const std::uint8_t mac[6] = {0x3C, 0x22, 0xFB, 0, 0, 1};
    const std::uint32_t mtu = 1500;
    const char kind[] = "bridge";
    auto info = NetlinkBuilder::attributeBytes(IFLA_INFO_KIND, kind, sizeof kind);
    auto nested = NetlinkBuilder::attributeBytes(IFLA_LINKINFO | NLA_F_NESTED, info.data(), info.size());
    auto bytes = NetlinkBuilder()
                     .message(RTM_NEWLINK, link(7, IFF_UP | IFF_RUNNING))
                     .text(IFLA_IFNAME, "br0")
                     .value(IFLA_MTU, mtu)
                     .attribute(IFLA_ADDRESS, mac, 6)
                     .value(IFLA_STATS64, stats)
                     .raw(nested)
                     .message(RTM_NEWLINK, link(8, 0))
                     .text(IFLA_IFNAME, "ppp0")
                     .attribute(IFLA_ADDRESS, mac, 4)  // not six bytes: no MAC
                     .build();
    auto links = Rtnetlink::parseLinks(bytes);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].name, "br0");
    EXPECT_EQ(links[0].index, 7u);
    EXPECT_EQ(links[0].flags, unsigned(IFF_UP | IFF_RUNNING));
    EXPECT_EQ(links[0].mtu, 1500u);
    ASSERT_TRUE(links[0].mac);
    EXPECT_EQ((*links[0].mac)[0], 0x3C);
    ASSERT_TRUE(links[0].statistics);
    EXPECT_EQ(links[0].statistics->rxBytes, 1000u);
    EXPECT_EQ(links[0].statistics->txBytes, 2000u);
    EXPECT_EQ(links[0].statistics->rxPackets, 10u);
    EXPECT_EQ(links[0].statistics->txPackets, 20u);
    EXPECT_EQ(links[0].statistics->rxErrors, 1u);
    EXPECT_EQ(links[0].statistics->txErrors, 2u);
    EXPECT_EQ(links[0].statistics->rxDropped, 3u);
    EXPECT_EQ(links[0].statistics->collisions, 4u);
    EXPECT_EQ(links[0].kind, "bridge");
    EXPECT_FALSE(links[1].mac);
    EXPECT_FALSE(links[1].statistics);
}

TEST(Rtnetlink, AddressesPreferTheLocalAddressOfPointToPointLinks) {
    ifaddrmsg a{};
    a.ifa_family = AF_INET;
    a.ifa_prefixlen = 24;
    a.ifa_index = 3;
    ifaddrmsg p = a;
    p.ifa_prefixlen = 32;
    ifaddrmsg six{};
    six.ifa_family = AF_INET6;
    six.ifa_prefixlen = 64;
    six.ifa_index = 3;
    in6_addr v6{};
    inet_pton(AF_INET6, "fe80::1", &v6);
    auto bytes = NetlinkBuilder()
                     .message(RTM_NEWADDR, a)
                     .ipv4(IFA_ADDRESS, 192, 168, 1, 20)
                     .message(RTM_NEWADDR, p)
                     .ipv4(IFA_ADDRESS, 10, 0, 0, 1)
                     .ipv4(IFA_LOCAL, 10, 0, 0, 2)
                     .message(RTM_NEWADDR, six)
                     .attribute(IFA_ADDRESS, &v6, 16)
                     .build();
    auto list = Rtnetlink::parseAddresses(bytes);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].ipv4, 0xC0A80114u);
    EXPECT_EQ(list[0].prefixLength, 24);
    EXPECT_EQ(list[1].ipv4, 0x0A000002u);
    EXPECT_EQ(list[2].family, AF_INET6);
    EXPECT_EQ(list[2].ipv6[0], 0xFE);
}

rtmsg route(std::uint8_t table, std::uint8_t dstLength) {
    rtmsg m{};
    m.rtm_family = AF_INET;
    m.rtm_table = table;
    m.rtm_dst_len = dstLength;
    m.rtm_type = RTN_UNICAST;
    return m;
}

TEST(Rtnetlink, DefaultRoutesByTableAndMetricFirstOneOfAnInterfaceWins) {
    const std::uint32_t eth = 2, wlan = 3, vpn = 4;
    auto value32 = [](std::uint32_t v) { return v; };
    // A two-hop multipath default route in another table.
    rtnexthop hop{};
    hop.rtnh_len = sizeof(rtnexthop) + 8;
    hop.rtnh_ifindex = static_cast<int>(vpn);
    std::vector<std::uint8_t> hops(reinterpret_cast<std::uint8_t*>(&hop),
                                   reinterpret_cast<std::uint8_t*>(&hop) + sizeof hop);
    const std::uint8_t gw[4] = {10, 8, 0, 1};
    auto gwAttr = NetlinkBuilder::attributeBytes(RTA_GATEWAY, gw, 4);
    hops.insert(hops.end(), gwAttr.begin(), gwAttr.end());
    auto multipath = NetlinkBuilder::attributeBytes(RTA_MULTIPATH, hops.data(), hops.size());

    auto bytes = NetlinkBuilder()
                     // wlan at metric 600, then eth at metric 100 (dump order is not metric order)
                     .message(RTM_NEWROUTE, route(RT_TABLE_MAIN, 0))
                     .ipv4(RTA_GATEWAY, 192, 168, 1, 1)
                     .value(RTA_OIF, value32(wlan))
                     .value(RTA_PRIORITY, value32(600))
                     .message(RTM_NEWROUTE, route(RT_TABLE_MAIN, 0))
                     .ipv4(RTA_GATEWAY, 10, 0, 0, 1)
                     .value(RTA_OIF, value32(eth))
                     .value(RTA_PRIORITY, value32(100))
                     // a second default through eth: the first by metric stays
                     .message(RTM_NEWROUTE, route(RT_TABLE_MAIN, 0))
                     .ipv4(RTA_GATEWAY, 10, 0, 0, 254)
                     .value(RTA_OIF, value32(eth))
                     .value(RTA_PRIORITY, value32(200))
                     // not a default route: netmask 128.0.0.0
                     .message(RTM_NEWROUTE, route(RT_TABLE_MAIN, 1))
                     .ipv4(RTA_DST, 0, 0, 0, 0)
                     .ipv4(RTA_GATEWAY, 10, 0, 0, 99)
                     .value(RTA_OIF, value32(vpn))
                     .message(RTM_NEWROUTE, route(100, 0))
                     .raw(multipath)
                     .build();
    auto routes = Rtnetlink::parseRoutes(bytes);
    ASSERT_EQ(routes.size(), 5u);
    EXPECT_EQ(routes[4].outputInterface, vpn);
    ASSERT_TRUE(routes[4].gateway);
    EXPECT_EQ(*routes[4].gateway, 0x0A080001u);

    auto gateways = Rtnetlink::defaultGateways(routes);
    ASSERT_EQ(gateways.size(), 3u);
    EXPECT_EQ(gateways[0], (std::pair<std::uint32_t, std::uint32_t>{eth, 0x0A000001u}));
    EXPECT_EQ(gateways[1], (std::pair<std::uint32_t, std::uint32_t>{wlan, 0xC0A80101u}));
    EXPECT_EQ(gateways[2], (std::pair<std::uint32_t, std::uint32_t>{vpn, 0x0A080001u}));
    EXPECT_EQ(Rtnetlink::primaryInterface(routes), eth);
    EXPECT_FALSE(Rtnetlink::primaryInterface({}));
}

TEST(Rtnetlink, NeighboursCarryStateAndOnlySixByteAddresses) {
    ndmsg n{};
    n.ndm_family = AF_INET;
    n.ndm_ifindex = 5;
    n.ndm_state = NUD_PERMANENT;
    ndmsg incomplete = n;
    incomplete.ndm_state = NUD_INCOMPLETE;
    const std::uint8_t mac[6] = {2, 0x11, 0x22, 0x33, 0x44, 0x55};
    auto bytes = NetlinkBuilder()
                     .message(RTM_NEWNEIGH, n)
                     .ipv4(NDA_DST, 10, 0, 0, 9)
                     .attribute(NDA_LLADDR, mac, 6)
                     .message(RTM_NEWNEIGH, incomplete)
                     .ipv4(NDA_DST, 10, 0, 0, 10)
                     .build();
    auto list = Rtnetlink::parseNeighbours(bytes);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].ipv4, 0x0A000009u);
    EXPECT_EQ(list[0].state, NUD_PERMANENT);
    EXPECT_TRUE(list[0].mac);
    EXPECT_FALSE(list[1].mac);
}

}  // namespace
}  // namespace kestrava
