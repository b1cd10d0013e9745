#include "Builders.hpp"
#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "Platform/Net/RtnetlinkRecords.hpp"
#include "Platform/Net/SysNetDevice.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace kestrava {
namespace {

using testing::ip;
using testing::mac;
using testing::record;
using testing::subnet;
using Inv = InterfaceInventory;
using Kind = NetInterface::Kind;

constexpr std::uint32_t upRunning = 0x1 | 0x40;

Inv::LinkInfo link(const char* name, std::uint32_t index, std::uint32_t flags = upRunning) {
    Inv::LinkInfo l;
    l.name = name;
    l.index = index;
    l.flags = flags;
    l.mtu = 1500;
    return l;
}

const NetInterface* find(const std::vector<NetInterface>& list, const std::string& name) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.bsdName == name; });
    return it == list.end() ? nullptr : &*it;
}

TEST(InterfaceInventory, IgnoredPrefixesAreExactAndCaseSensitive) {
    Inv::Sources src;
    std::uint32_t index = 1;
    for (auto name : {"lo0", "lo", "gif0", "stf0", "anpi0", "awdl0", "llw0", "ap1", "nan0", "XHC20", "pktap0", "iptap0",
                      "en0", "bridge100", "xhc0", "eth0"})
        src.links[index] = link(name, index), ++index;
    auto list = Inv::merge(src);
    std::vector<std::string> names;
    for (const auto& r : list) names.push_back(r.bsdName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bridge100", "en0", "eth0", "xhc0"}));
}

TEST(InterfaceInventory, ClassifyTable) {
    struct Case {
        const char* name;
        std::optional<std::string> type;
        std::optional<std::string> display;
        Kind kind;
    };
    const Case cases[] = {
        {"weird0", "IEEE80211", "Wi-Fi", Kind::wifi},
        {"eth1", "Ethernet", "Thunderbolt Ethernet Slot 1", Kind::thunderbolt},
        {"eth1", "Ethernet", "thunderBOLT bridge", Kind::thunderbolt},
        {"eth1", "Ethernet", std::nullopt, Kind::ethernet},
        {"eth1", "Ethernet", "Ethernet USB", Kind::ethernet},
        {"br0", "Bridge", "Ponte (br0)", Kind::bridge},
        {"wwan0", "WWAN", "x", Kind::cellular},
        {"ppp0", "PPP", "x", Kind::vpn},
        {"wg0", "IPSec", "x", Kind::vpn},
        {"en9", "", "x", Kind::ethernet},  // empty type: by name
        {"utun4", std::nullopt, std::nullopt, Kind::vpn},
        {"ipsec0", std::nullopt, std::nullopt, Kind::vpn},
        {"tun0", std::nullopt, std::nullopt, Kind::vpn},
        {"tap7", std::nullopt, std::nullopt, Kind::vpn},
        {"bridge0", std::nullopt, std::nullopt, Kind::bridge},
        {"en5", std::nullopt, std::nullopt, Kind::ethernet},
        {"vmenet0", std::nullopt, std::nullopt, Kind::other},
        {"veth1", std::nullopt, std::nullopt, Kind::other},
    };
    for (const auto& c : cases) EXPECT_EQ(Inv::classify(c.name, c.type, c.display), c.kind) << c.name;
    EXPECT_EQ(Inv::fallbackDisplayName("bridge0", Kind::bridge), "Ponte (bridge0)");
    EXPECT_EQ(Inv::fallbackDisplayName("utun3", Kind::vpn), "VPN (utun3)");
    EXPECT_EQ(Inv::fallbackDisplayName("en7", Kind::ethernet), "en7");
}

TEST(InterfaceInventory, NamesAndKindsWithoutSystemDescription) {
    Inv::Sources src;
    src.links[1] = link("utun4", 1);
    src.links[2] = link("bridge0", 2);
    src.links[3] = link("vmenet0", 3);
    auto list = Inv::merge(src);
    EXPECT_EQ(find(list, "utun4")->displayName, "VPN (utun4)");
    EXPECT_EQ(find(list, "utun4")->kind, Kind::vpn);
    EXPECT_EQ(find(list, "bridge0")->displayName, "Ponte (bridge0)");
    EXPECT_EQ(find(list, "vmenet0")->displayName, "vmenet0");
    EXPECT_EQ(find(list, "vmenet0")->kind, Kind::other);
    for (const auto& r : list) EXPECT_FALSE(r.isHardware) << r.bsdName;
}

TEST(InterfaceInventory, LinkMediaSpeedAndDuplex) {
    Inv::Sources src;
    auto a = link("eth0", 1);
    a.baudrate = 1'000'000'000;
    src.links[1] = a;  // media say inactive although up and running
    auto b = link("eth1", 2);
    b.baudrate = 100'000'000;
    src.links[2] = b;                     // no media: flags decide
    src.links[3] = link("eth2", 3, 0x1);  // up, not running, no media
    auto d = link("eth3", 4);
    d.baudrate = 10'000'000'000ull;
    src.links[4] = d;                // active full duplex
    src.links[5] = link("eth4", 5);  // media without valid status: flags decide
    src.media = [](const std::string& name) -> std::optional<Inv::MediaInfo> {
        if (name == "eth0") return Inv::MediaInfo{false, NetInterface::Duplex::full};
        if (name == "eth3") return Inv::MediaInfo{true, NetInterface::Duplex::full};
        if (name == "eth4") return Inv::MediaInfo{std::nullopt, NetInterface::Duplex::half};
        return std::nullopt;
    };
    auto list = Inv::merge(src);
    auto* e0 = find(list, "eth0");
    EXPECT_FALSE(e0->hasLink);
    EXPECT_TRUE(e0->isUp);
    EXPECT_FALSE(e0->linkSpeedBitsPerSecond);  // no link: no speed even with a baud rate
    EXPECT_FALSE(e0->duplex);
    auto* e1 = find(list, "eth1");
    EXPECT_TRUE(e1->hasLink);
    EXPECT_EQ(e1->linkSpeedBitsPerSecond, 100'000'000u);
    EXPECT_FALSE(e1->duplex);
    EXPECT_FALSE(find(list, "eth2")->hasLink);
    EXPECT_TRUE(find(list, "eth2")->isUp);
    EXPECT_EQ(find(list, "eth3")->duplex, NetInterface::Duplex::full);
    EXPECT_EQ(find(list, "eth3")->linkSpeedBitsPerSecond, 10'000'000'000u);
    EXPECT_TRUE(find(list, "eth4")->hasLink);
    EXPECT_EQ(find(list, "eth4")->duplex, NetInterface::Duplex::half);
}

TEST(InterfaceInventory, RouterDnsAndPrimary) {
    Inv::Sources src;
    src.links[1] = link("eth0", 1);
    src.links[2] = link("eth1", 2);
    src.links[3] = link("wlan0", 3);
    src.gateways[1] = ip("10.0.0.1");
    src.gateways[2] = ip("10.1.0.1");
    src.service.primaryInterface = "eth0";
    src.service.globalDNS = {"192.168.1.1", "fe80::1", " 9.9.9.9 ", "bogus"};
    src.service.byInterface["eth1"] = {ip("10.1.0.254"), {"10.1.0.53"}};
    src.service.byInterface["wlan0"] = {std::nullopt, {}};
    auto list = Inv::merge(src);
    auto* e0 = find(list, "eth0");
    EXPECT_TRUE(e0->isPrimary);
    EXPECT_EQ(e0->gateway, ip("10.0.0.1"));
    EXPECT_EQ(e0->dnsServers, (std::vector<IPv4Address>{ip("192.168.1.1"), ip("9.9.9.9")}));
    auto* e1 = find(list, "eth1");
    EXPECT_FALSE(e1->isPrimary);
    EXPECT_EQ(e1->gateway, ip("10.1.0.254"));  // the service's router wins over the routing table
    EXPECT_EQ(e1->dnsServers, std::vector<IPv4Address>{ip("10.1.0.53")});
    auto* w = find(list, "wlan0");
    EXPECT_FALSE(w->gateway);
    EXPECT_TRUE(w->dnsServers.empty());  // not primary, no servers of its own
}

TEST(InterfaceInventory, MacDisplayNameUsbHardwareAndCounters) {
    Inv::Sources src;
    auto a = link("wlan0", 1);
    a.mac = MACAddress::privacyPlaceholder;
    a.counters.bytesIn = 5;
    src.links[1] = a;
    auto b = link("enx0", 2);
    b.mac = mac("00:00:00:00:00:00");
    b.counters.bytesIn = 7;
    src.links[2] = b;
    auto c = link("eth9", 3);
    c.mac = MACAddress::privacyPlaceholder;
    src.links[3] = c;
    src.names["wlan0"] = {"Wi-Fi", std::string(Inv::typeIEEE80211), mac("A4:83:E7:01:02:03")};
    src.names["enx0"] = {"AX88179A usb", std::string(Inv::typeEthernet), std::nullopt};
    src.counters = [](std::uint32_t index) -> std::optional<InterfaceCounters> {
        if (index == 1) return InterfaceCounters{100, 0, 0, 0, 0, 0, 0, 0};
        return std::nullopt;
    };
    auto list = Inv::merge(src);
    auto* w = find(list, "wlan0");
    EXPECT_EQ(w->macAddress, mac("A4:83:E7:01:02:03"));
    EXPECT_EQ(w->kind, Kind::wifi);
    EXPECT_TRUE(w->isHardware);
    EXPECT_FALSE(w->isUSB);
    EXPECT_EQ(w->counters.bytesIn, 100u);  // the detailed read wins
    auto* u = find(list, "enx0");
    EXPECT_EQ(u->macAddress, mac("00:00:00:00:00:00"));  // all zeros kept when nothing better
    EXPECT_TRUE(u->isUSB);
    EXPECT_EQ(u->kind, Kind::ethernet);
    EXPECT_EQ(u->counters.bytesIn, 7u);            // the link-layer counters when the read fails
    EXPECT_FALSE(find(list, "eth9")->macAddress);  // the placeholder is never returned

    EXPECT_EQ(Inv::bestMAC(mac("00:00:00:00:00:00"), mac("A4:83:E7:01:02:03")), mac("A4:83:E7:01:02:03"));
    EXPECT_EQ(Inv::bestMAC(mac("3C:22:FB:00:00:01"), mac("A4:83:E7:01:02:03")), mac("3C:22:FB:00:00:01"));
    EXPECT_EQ(Inv::bestMAC(std::nullopt, mac("A4:83:E7:01:02:03")), mac("A4:83:E7:01:02:03"));
    EXPECT_FALSE(Inv::bestMAC(std::nullopt, std::nullopt));
}

TEST(InterfaceInventory, SortOrderScoresAndNaturalNames) {
    auto wifi = record("en0", Kind::wifi, true, {subnet("192.168.1.5/24")}, true);
    auto usb = record("en7", Kind::ethernet, true, {subnet("10.0.0.5/24")});
    usb.isUSB = true;
    EXPECT_EQ(Inv::score(wifi), -158);
    EXPECT_EQ(Inv::score(usb), -62);
    EXPECT_TRUE(Inv::sortOrder(wifi, usb));

    auto builtIn = record("en1", Kind::ethernet);
    auto air = record("en0", Kind::wifi);
    EXPECT_EQ(Inv::score(builtIn), -10);
    EXPECT_EQ(Inv::score(air), -8);
    EXPECT_TRUE(Inv::sortOrder(builtIn, air));

    auto primaryOffline = record("en3", Kind::cellular, false, {}, true);
    EXPECT_EQ(Inv::score(primaryOffline), -100);
    struct KindScore {
        Kind kind;
        bool usb;
        int score;
    };
    for (auto k : {KindScore{Kind::thunderbolt, false, -2},
                   {Kind::bridge, false, -2},
                   {Kind::vpn, false, -1},
                   {Kind::cellular, false, 0},
                   {Kind::other, false, 0},
                   {Kind::ethernet, true, -12}}) {
        auto r = record("x", k.kind);
        r.isUSB = k.usb;
        EXPECT_EQ(Inv::score(r), k.score);
    }

    std::vector<NetInterface> list{record("en10", Kind::ethernet), record("en2", Kind::ethernet),
                                   record("EN3", Kind::ethernet)};
    std::sort(list.begin(), list.end(), Inv::sortOrder);
    EXPECT_EQ(list[0].bsdName, "en2");
    EXPECT_EQ(list[1].bsdName, "EN3");
    EXPECT_EQ(list[2].bsdName, "en10");
    EXPECT_LT(Inv::naturalCompare("eth2", "eth10"), 0);
    EXPECT_EQ(Inv::naturalCompare("eth02", "eth2"), 0);
    EXPECT_GT(Inv::naturalCompare("wlan0", "eth0"), 0);

    // The merge returns the sorted list: primary first, connected next, the rest last.
    Inv::Sources src;
    src.links[1] = link("eth0", 1, 0);
    src.links[2] = link("wlan0", 2);
    src.links[3] = link("eth1", 3);
    src.addresses["wlan0"].ipv4 = {subnet("192.168.1.5/24")};
    src.addresses["eth1"].ipv4 = {subnet("10.0.0.5/24")};
    src.service.primaryInterface = "wlan0";
    src.names["wlan0"] = {"Wi-Fi", std::string(Inv::typeIEEE80211), std::nullopt};
    src.names["eth0"] = {"Ethernet", std::string(Inv::typeEthernet), std::nullopt};
    src.names["eth1"] = {"Ethernet", std::string(Inv::typeEthernet), std::nullopt};
    auto merged = Inv::merge(src);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].bsdName, "wlan0");
    EXPECT_EQ(merged[1].bsdName, "eth1");
    EXPECT_EQ(merged[2].bsdName, "eth0");
}

TEST(InterfaceInventory, SystemNamesFromSysfsFolders) {
    auto device = [](const char* name, int arp) {
        SysNetDevice d;
        d.name = name;
        d.arpType = arp;
        return d;
    };
    struct Case {
        SysNetDevice d;
        std::optional<std::string> type;
        std::string display;
    };
    std::vector<Case> cases;
    auto w = device("wlp2s0", 1);
    w.wireless = true;
    w.address = std::array<std::uint8_t, 6>{0xA4, 0x83, 0xE7, 1, 2, 3};
    cases.push_back({w, "IEEE80211", "Wi-Fi"});
    auto br = device("br0", 1);
    br.bridge = true;
    cases.push_back({br, "Bridge", "Ponte (br0)"});
    auto modem = device("wwan0", 65534);
    modem.devType = "wwan";
    cases.push_back({modem, "WWAN", "Celular (wwan0)"});
    cases.push_back({device("ppp0", 512), "PPP", "VPN (ppp0)"});
    auto tap = device("tap7", 1);
    tap.tunFlags = 0x1002;
    cases.push_back({tap, "IPSec", "VPN (tap7)"});
    auto wg = device("wg0", 65534);
    wg.devType = "wireguard";
    cases.push_back({wg, "IPSec", "VPN (wg0)"});
    auto pci = device("enp3s0", 1);
    pci.hasDevice = true;
    pci.bus = "pci";
    cases.push_back({pci, "Ethernet", "Ethernet"});
    auto usb = device("enx00e04c", 1);
    usb.hasDevice = true;
    usb.bus = "usb";
    cases.push_back({usb, "Ethernet", "Ethernet USB"});
    auto tb = device("eth3", 1);
    tb.hasDevice = true;
    tb.bus = "thunderbolt";
    cases.push_back({tb, "Ethernet", "Thunderbolt Ethernet"});
    cases.push_back({device("veth0", 1), std::nullopt, ""});
    auto vlan = device("eth0.100", 1);
    vlan.devType = "vlan";
    cases.push_back({vlan, std::nullopt, ""});
    for (const auto& c : cases) {
        auto sc = Inv::systemName(c.d);
        ASSERT_EQ(sc.has_value(), c.type.has_value()) << c.d.name;
        if (!sc) continue;
        EXPECT_EQ(sc->type, *c.type) << c.d.name;
        EXPECT_EQ(sc->displayName, c.display) << c.d.name;
    }
    EXPECT_EQ(Inv::systemName(w)->hardwareAddress, mac("A4:83:E7:01:02:03"));
    // A USB adapter is then Ethernet and counts as USB; a Thunderbolt one as Thunderbolt.
    EXPECT_EQ(Inv::classify("enx00e04c", std::string("Ethernet"), std::string("Ethernet USB")), Kind::ethernet);
    EXPECT_EQ(Inv::classify("eth3", std::string("Ethernet"), std::string("Thunderbolt Ethernet")), Kind::thunderbolt);
}

TEST(InterfaceInventory, LinuxSourcesToTheMergeRecords) {
    LinkRecord lo;
    lo.index = 1;
    lo.name = "lo";
    LinkRecord eth;
    eth.index = 2;
    eth.name = "eth0";
    eth.flags = upRunning;
    eth.mtu = 9000;
    eth.mac = std::array<std::uint8_t, 6>{0x3C, 0x22, 0xFB, 0, 0, 1};
    eth.statistics = LinkStatistics{10, 20, 1, 2, 0, 0, 0, 3};
    auto links = Inv::linkLayerFrom({lo, eth}, [](const std::string& n) -> std::optional<std::uint64_t> {
        if (n == "eth0") return 2500;
        return std::nullopt;
    });
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[2].baudrate, 2'500'000'000u);
    EXPECT_EQ(links[1].baudrate, 0u);
    EXPECT_EQ(links[2].mtu, 9000u);
    EXPECT_EQ(links[2].counters.dropsIn, 3u);
    EXPECT_EQ(links[2].mac, mac("3C:22:FB:00:00:01"));

    AddressRecord v4;
    v4.index = 2;
    v4.family = AF_INET;
    v4.prefixLength = 24;
    v4.ipv4 = 0xC0A80114;
    AddressRecord v6;
    v6.index = 2;
    v6.family = AF_INET6;
    v6.ipv6 = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    AddressRecord stray = v4;
    stray.index = 99;  // an interface that is gone
    auto addresses = Inv::addressesFrom({v4, v6, stray}, {{1, "lo"}, {2, "eth0"}});
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses["eth0"].ipv4, std::vector<IPv4Subnet>{subnet("192.168.1.20/24")});
    ASSERT_EQ(addresses["eth0"].ipv6.size(), 1u);
    EXPECT_TRUE(addresses["eth0"].ipv6[0].starts_with("fe80::1%")) << addresses["eth0"].ipv6[0];

    RouteRecord r;
    r.table = RT_TABLE_MAIN;
    r.type = RTN_UNICAST;
    r.gateway = 0xC0A80101;
    r.outputInterface = 2;
    auto state = Inv::serviceStateFrom({r}, {{1, "lo"}, {2, "eth0"}}, {"192.168.1.1"},
                                       {{2, {"1.1.1.1", "2606:4700::1111"}}, {7, {"8.8.8.8"}}});
    EXPECT_EQ(state.primaryInterface, "eth0");
    EXPECT_EQ(state.globalDNS, std::vector<std::string>{"192.168.1.1"});
    ASSERT_EQ(state.byInterface.size(), 1u);
    EXPECT_EQ(state.byInterface["eth0"].dns, std::vector<std::string>{"1.1.1.1"});
    EXPECT_FALSE(state.byInterface["eth0"].router);
    EXPECT_EQ(Inv::gatewaysFrom({r})[2], ip("192.168.1.1"));

    SysNetDevice down;
    down.name = "eth0";
    auto media = Inv::mediaFrom(down);
    ASSERT_TRUE(media);
    EXPECT_FALSE(media->active);  // no valid status while down
    down.carrier = true;
    down.duplex = "half";
    EXPECT_EQ(Inv::mediaFrom(down)->active, true);
    EXPECT_EQ(Inv::mediaFrom(down)->duplex, NetInterface::Duplex::half);
    EXPECT_FALSE(Inv::readMedia("no-such-interface"));
    EXPECT_FALSE(Inv::readCounters(0));
}

}  // namespace
}  // namespace kestrava
