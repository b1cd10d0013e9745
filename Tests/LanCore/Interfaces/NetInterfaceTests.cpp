#include "Base/DecodingError.hpp"
#include "Builders.hpp"
#include "LanCore/Interfaces/HostSuggestion.hpp"
#include "LanCore/Interfaces/InterfaceCounters.hpp"
#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "LanCore/Interfaces/NetInterface.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace kestrava {
namespace {

using testing::ip;
using testing::mac;
using testing::record;
using testing::subnet;
using Kind = NetInterface::Kind;

TEST(NetInterface, ConnectedAndPrimarySubnetTable) {
    struct Case {
        const char* what;
        bool hasLink;
        std::vector<IPv4Subnet> ipv4;
        bool connected;
        std::optional<IPv4Subnet> primary;
    };
    const Case cases[] = {
        {"only link-local", true, {subnet("169.254.7.9/16")}, false, subnet("169.254.7.9/16")},
        {"link-local first",
         true,
         {subnet("169.254.7.9/16"), subnet("192.168.1.20/24")},
         true,
         subnet("192.168.1.20/24")},
        {"routable without link", false, {subnet("192.168.1.20/24")}, false, subnet("192.168.1.20/24")},
        {"nothing", true, {}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = record("eth0", Kind::ethernet, c.hasLink, c.ipv4);
        EXPECT_EQ(r.isConnected(), c.connected) << c.what;
        EXPECT_EQ(r.primarySubnet(), c.primary) << c.what;
        EXPECT_EQ(r.ipv4Address(), c.primary ? std::optional(c.primary->address) : std::nullopt) << c.what;
    }
}

TEST(NetInterface, SelectableTable) {
    struct Case {
        const char* what;
        Kind kind;
        bool usb, link;
        std::vector<IPv4Subnet> ipv4;
        std::optional<MACAddress> mac;
        bool selectable;
    };
    const Case cases[] = {
        {"ethernet, universal MAC", Kind::ethernet, false, false, {}, mac("3C:22:FB:00:00:01"), true},
        {"ethernet, local MAC", Kind::ethernet, false, false, {}, mac("3E:22:FB:00:00:01"), false},
        {"ethernet, no MAC", Kind::ethernet, false, false, {}, std::nullopt, true},
        {"ethernet, local MAC, USB", Kind::ethernet, true, false, {}, mac("3E:22:FB:00:00:01"), true},
        {"ethernet, local MAC, link", Kind::ethernet, false, true, {}, mac("3E:22:FB:00:00:01"), true},
        {"ethernet, local MAC, address",
         Kind::ethernet,
         false,
         false,
         {subnet("10.0.0.2/24")},
         mac("3E:22:FB:00:00:01"),
         true},
        {"wifi, nothing", Kind::wifi, false, false, {}, std::nullopt, true},
        {"vpn, no address", Kind::vpn, false, true, {}, std::nullopt, false},
        {"bridge, no address", Kind::bridge, false, true, {}, std::nullopt, false},
        {"vpn, address", Kind::vpn, false, false, {subnet("10.8.0.2/24")}, std::nullopt, true},
        {"other, address", Kind::other, false, false, {subnet("10.8.0.2/24")}, std::nullopt, true},
        {"thunderbolt, nothing", Kind::thunderbolt, false, true, {}, mac("3C:22:FB:00:00:01"), false},
    };
    for (const auto& c : cases) {
        auto r = record("x0", c.kind, c.link, c.ipv4);
        r.isUSB = c.usb;
        r.macAddress = c.mac;
        EXPECT_EQ(r.isSelectable(), c.selectable) << c.what;
    }
}

TEST(NetInterface, SpeedEqualityAndContext) {
    auto r = record("eth0", Kind::ethernet, true, {subnet("169.254.1.1/16"), subnet("192.168.1.20/24")});
    EXPECT_FALSE(r.linkSpeedMbps());
    r.linkSpeedBitsPerSecond = 1'000'000'000;
    EXPECT_DOUBLE_EQ(*r.linkSpeedMbps(), 1000.0);

    auto other = r;
    EXPECT_EQ(r, other);
    other.counters.bytesIn = 1;
    EXPECT_NE(r, other);
    EXPECT_NE(std::hash<NetInterface>{}(r), std::hash<NetInterface>{}(other));

    r.index = 4;
    r.displayName = "Ethernet";
    r.gateway = ip("192.168.1.1");
    r.dnsServers = {ip("192.168.1.1")};
    r.macAddress = mac("3C:22:FB:00:00:01");
    const auto c = r.context();
    EXPECT_EQ(c.interfaceName, "eth0");
    EXPECT_EQ(c.interfaceIndex, 4u);
    EXPECT_EQ(c.displayName, "Ethernet");
    EXPECT_EQ(c.kind, Kind::ethernet);
    EXPECT_EQ(c.subnet, subnet("192.168.1.20/24"));
    EXPECT_EQ(c.localAddress(), ip("192.168.1.20"));
    EXPECT_EQ(c.gateway, ip("192.168.1.1"));
    EXPECT_EQ(c.macAddress, mac("3C:22:FB:00:00:01"));
    EXPECT_EQ(c.linkSpeedBitsPerSecond, 1'000'000'000u);
}

TEST(InterfaceKind, RawTextsLabelsAndSymbols) {
    struct Row {
        Kind kind;
        const char* raw;
        const char* label;
        const char* image;
    };
    const Row rows[] = {
        {Kind::wifi, "wifi", "Wi-Fi", "wifi"},
        {Kind::ethernet, "ethernet", "Ethernet", "cable.connector.horizontal"},
        {Kind::thunderbolt, "thunderbolt", "Thunderbolt", "bolt.horizontal"},
        {Kind::bridge, "bridge", "Ponte", "point.3.connected.trianglepath.dotted"},
        {Kind::vpn, "vpn", "VPN / túnel", "lock.shield"},
        {Kind::cellular, "cellular", "Celular", "antenna.radiowaves.left.and.right"},
        {Kind::other, "other", "Outra", "network"},
    };
    ASSERT_EQ(InterfaceKinds::allCases.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(InterfaceKinds::allCases[i], rows[i].kind);
        EXPECT_EQ(InterfaceKinds::rawValue(rows[i].kind), rows[i].raw);
        EXPECT_EQ(InterfaceKinds::label(rows[i].kind), rows[i].label);
        EXPECT_EQ(InterfaceKinds::systemImage(rows[i].kind), rows[i].image);
        EXPECT_EQ(InterfaceKinds::fromRaw(rows[i].raw), rows[i].kind);
    }
    for (auto bad : {"ETHERNET", "Wifi", "fiber", ""}) EXPECT_FALSE(InterfaceKinds::fromRaw(bad)) << bad;
    EXPECT_EQ(NetInterface::duplexFromRaw("full"), NetInterface::Duplex::full);
    EXPECT_EQ(NetInterface::duplexFromRaw("half"), NetInterface::Duplex::half);
    EXPECT_FALSE(NetInterface::duplexFromRaw("Full"));
    EXPECT_EQ(NetInterface::label(NetInterface::Duplex::full), "full-duplex");
    EXPECT_EQ(NetInterface::label(NetInterface::Duplex::half), "half-duplex");
    EXPECT_THROW(nlohmann::json("auto").get<NetInterface::Duplex>(), DecodingError);
}

TEST(NetworkContext, MinimalContextRoundTripsWithoutOptionalKeys) {
    NetworkContext c{"en0", 4, "Wi-Fi", Kind::wifi, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt};
    nlohmann::json j = c;
    EXPECT_EQ(j.dump(),
              R"({"displayName":"Wi-Fi","dnsServers":[],"interfaceIndex":4,"interfaceName":"en0","kind":"wifi"})");
    EXPECT_EQ(j.get<NetworkContext>(), c);

    NetworkContext full{"eth0",
                        2,
                        "Ethernet",
                        Kind::ethernet,
                        subnet("192.168.1.20/24"),
                        ip("192.168.1.1"),
                        {ip("1.1.1.1"), ip("8.8.8.8")},
                        mac("3c:22:fb:00:00:01"),
                        1'000'000'000};
    nlohmann::json jf = full;
    EXPECT_EQ(jf["subnet"], (nlohmann::json{{"address", "192.168.1.20"}, {"netmask", "255.255.255.0"}}));
    EXPECT_EQ(jf["gateway"], "192.168.1.1");
    EXPECT_EQ(jf["macAddress"], "3C:22:FB:00:00:01");
    EXPECT_EQ(jf["linkSpeedBitsPerSecond"], 1'000'000'000u);
    EXPECT_EQ(jf.get<NetworkContext>(), full);
    EXPECT_NE(std::hash<NetworkContext>{}(full), std::hash<NetworkContext>{}(c));

    // A writer that keeps the order gets the keys in the order of the fields.
    const nlohmann::ordered_json ordered = full;
    EXPECT_EQ(
        ordered.dump(),
        R"({"interfaceName":"eth0","interfaceIndex":2,"displayName":"Ethernet","kind":"ethernet",)"
        R"("subnet":{"address":"192.168.1.20","netmask":"255.255.255.0"},"gateway":"192.168.1.1",)"
        R"("dnsServers":["1.1.1.1","8.8.8.8"],"macAddress":"3C:22:FB:00:00:01","linkSpeedBitsPerSecond":1000000000})");
    EXPECT_EQ(nlohmann::json::parse(ordered.dump()), jf);
    EXPECT_EQ(nlohmann::ordered_json(c).dump(),
              R"({"interfaceName":"en0","interfaceIndex":4,"displayName":"Wi-Fi","kind":"wifi","dnsServers":[]})");

    auto nulls = j;
    nulls["gateway"] = nullptr;
    nulls["subnet"] = nullptr;
    EXPECT_EQ(nulls.get<NetworkContext>(), c);
}

TEST(NetworkContext, StrictDecodingFailures) {
    const nlohmann::json good = {{"interfaceName", "en0"},
                                 {"interfaceIndex", 4},
                                 {"displayName", "Wi-Fi"},
                                 {"kind", "wifi"},
                                 {"dnsServers", nlohmann::json::array()}};
    ASSERT_NO_THROW(good.get<NetworkContext>());
    std::vector<std::pair<const char*, nlohmann::json>> bad;
    auto with = [&](const char* what, const char* key, nlohmann::json value) {
        auto j = good;
        j[key] = std::move(value);
        bad.emplace_back(what, j);
    };
    auto without = [&](const char* key) {
        auto j = good;
        j.erase(key);
        bad.emplace_back(key, j);
    };
    with("upper-case kind", "kind", "ETHERNET");
    with("unknown kind", "kind", "fiber");
    with("index as text", "interfaceIndex", "4");
    with("negative index", "interfaceIndex", -1);
    with("index too large", "interfaceIndex", 4294967296ull);
    with("bad DNS", "dnsServers", nlohmann::json::array({"10.0.0.256"}));
    with("bad gateway", "gateway", "router");
    with("bad MAC", "macAddress", "zz");
    with("subnet without netmask", "subnet", nlohmann::json{{"address", "10.0.0.1"}});
    with("negative speed", "linkSpeedBitsPerSecond", -5);
    for (auto key : {"interfaceName", "interfaceIndex", "displayName", "kind", "dnsServers"}) without(key);
    for (const auto& [what, j] : bad) EXPECT_ANY_THROW(j.get<NetworkContext>()) << what;

    try {
        auto j = good;
        j["dnsServers"] = nlohmann::json::array({"10.0.0.256"});
        j.get<NetworkContext>();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "IPv4 inválido: 10.0.0.256");
    }
}

// The inventory's fallback names already carry the system name: an interface
// line names it once.
TEST(NetworkContext, TheLabelNamesTheSystemNameOnce) {
    const struct {
        const char *display, *system, *label;
    } cases[] = {
        {"Ethernet", "enp3s0", "Ethernet (enp3s0)"},
        {"VPN (o1)", "o1", "VPN (o1)"},
        {"Ponte (br0)", "br0", "Ponte (br0)"},
        {"c0", "c0", "c0"},
        {"Ethernet (enp3s0)", "enp3s", "Ethernet (enp3s0) (enp3s)"},  // another name, not a repeat
        {"", "eth1", "eth1"},
        {"Wi-Fi", "", "Wi-Fi"},
    };
    for (const auto& c : cases) EXPECT_EQ(NetworkContext::label(c.display, c.system), c.label) << c.display;
    NetworkContext context;
    context.interfaceName = "o1";
    context.displayName = InterfaceInventory::fallbackDisplayName("o1", NetInterface::Kind::vpn);
    EXPECT_EQ(context.label(), "VPN (o1)");
}

TEST(InterfaceCounters, JsonNeedsAllEightKeys) {
    InterfaceCounters c{1, 2, 3, 4, 5, 6, 7, 8};
    nlohmann::json j = c;
    EXPECT_EQ(j.size(), 8u);
    EXPECT_EQ(j.get<InterfaceCounters>(), c);
    EXPECT_EQ(InterfaceCounters{}, (InterfaceCounters{0, 0, 0, 0, 0, 0, 0, 0}));
    for (auto key :
         {"bytesIn", "bytesOut", "packetsIn", "packetsOut", "errorsIn", "errorsOut", "collisions", "dropsIn"}) {
        auto missing = j;
        missing.erase(key);
        EXPECT_ANY_THROW(missing.get<InterfaceCounters>()) << key;
    }
}

TEST(HostSuggestionAndARPEntry, ValuesAndIdentity) {
    HostSuggestion a{ip("192.168.1.10"), "impressora", std::nullopt, {80, 443}};
    HostSuggestion b{ip("192.168.1.10"), "servidor", std::string("Linux"), {22}};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    std::unordered_set<HostSuggestion> set{a, b};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace kestrava
