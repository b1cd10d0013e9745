#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Probe/Discovery/KVTPDiscovery.hpp"
#include "SpeedTest/Probe/Discovery/ProbeDiscovery.hpp"
#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"

using namespace kestrava;
using json = nlohmann::json;

namespace {

std::vector<std::uint8_t> announcement(const std::string& body) {
    const std::string datagram = "KVQA" + body;
    return {datagram.begin(), datagram.end()};
}

DiscoveredProbe named(std::optional<std::string> name, IPv4Address address = IPv4Address(10, 0, 0, 9)) {
    DiscoveredProbe p;
    p.address = address;
    p.name = std::move(name);
    p.tcpPort = 47474;
    return p;
}

NetworkContext contextWith(std::optional<IPv4Subnet> subnet) {
    NetworkContext c;
    c.interfaceName = "eth0";
    c.interfaceIndex = 2;
    c.subnet = subnet;
    return c;
}

}  // namespace

TEST(ProbeDiscoveryTargets, DirectedBroadcastOnlyBelowSlash31) {
    const IPv4Address address(192, 168, 1, 20);
    struct Case {
        std::optional<IPv4Subnet> subnet;
        std::vector<IPv4Address> targets;
    };
    const std::vector<Case> cases{
        {IPv4Subnet(address, 24), {IPv4Address::broadcast, IPv4Address(192, 168, 1, 255)}},
        {IPv4Subnet(address, 30), {IPv4Address::broadcast, IPv4Address(192, 168, 1, 23)}},
        {IPv4Subnet(address, 31), {IPv4Address::broadcast}},
        {IPv4Subnet(address, 32), {IPv4Address::broadcast}},
        {IPv4Subnet(address, 0), {IPv4Address::broadcast}},
        {std::nullopt, {IPv4Address::broadcast}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeDiscovery::targets(contextWith(c.subnet)), c.targets)
            << (c.subnet ? c.subnet->description() : "none");
}

TEST(KVTPDiscovery, RequestIsTheTagAndVersionByte) {
    const auto request = KVTPDiscovery::request();
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin(), request.end()),
              (std::vector<std::uint8_t>{'K', 'V', 'Q', 'D', 1}));
}

TEST(KVTPDiscovery, AnnouncementsAreReadWholeOrNotAtAll) {
    const IPv4Address sender(10, 1, 2, 3);
    const auto full = KVTPDiscovery::probe(
        sender,
        announcement(R"({"name":"Sala","version":"1.2.0","os":"Ubuntu 24.04","ip":"10.9.9.9","tcpPort":5000,)"
                     R"("busy":true,"protocol":1,"features":["load","update"],"extra":{"x":1}})"),
        47474);
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (DiscoveredProbe{sender, "Sala", "1.2.0", "Ubuntu 24.04", "10.9.9.9", 5000, true,
                                      std::vector<std::string>{"load", "update"}}));

    const auto bare = KVTPDiscovery::probe(sender, announcement(R"({"name":null})"), 47474);
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (DiscoveredProbe{sender, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 47474, false,
                                      std::nullopt}));

    for (const std::string bad :
         {R"({"tcpPort":"5000"})", R"({"tcpPort":70000})", R"({"tcpPort":-1})", R"({"busy":"yes"})", R"({"name":5})",
          R"({"features":"load"})", R"({"features":["load",3]})", R"([1,2])", R"({"name":"x")", ""})
        EXPECT_FALSE(KVTPDiscovery::probe(sender, announcement(bad), 47474)) << bad;

    const std::vector<std::uint8_t> otherTag{'K', 'V', 'Q', 'E', '{', '}'};
    EXPECT_FALSE(KVTPDiscovery::probe(sender, otherTag, 47474));
    const std::vector<std::uint8_t> tooShort{'K', 'V', 'Q', 'A'};
    EXPECT_FALSE(KVTPDiscovery::probe(sender, tooShort, 47474));
}

TEST(DiscoveredProbe, DisplayNameSystemImageAndLoad) {
    EXPECT_EQ(named("   ").displayName(), "10.0.0.9");
    EXPECT_EQ(named("\t \t").displayName(), "10.0.0.9");
    EXPECT_EQ(named(std::nullopt).displayName(), "10.0.0.9");
    EXPECT_EQ(named("").displayName(), "10.0.0.9");
    EXPECT_EQ(named(" Sala ").displayName(), " Sala ");

    const std::vector<std::pair<std::optional<std::string>, std::string>> systems{
        {"macOS 26.1", "laptopcomputer"},
        {"Ubuntu 24.04", "server.rack"},
        {"Debian GNU/Linux 12", "server.rack"},
        {"AlmaLinux 9", "server.rack"},
        {"Windows 11", "pc"},
        {std::nullopt, "pc"},
        {"MACHINE linux", "laptopcomputer"},  // "mac" is tested first
    };
    for (const auto& [os, symbol] : systems) {
        EXPECT_EQ(ProbeSystem::symbol(os), symbol) << os.value_or("(none)");
        auto p = named("x");
        p.os = os;
        EXPECT_EQ(p.systemImage(), symbol);
    }

    auto p = named("x");
    EXPECT_FALSE(p.supportsLoad());
    p.features = std::vector<std::string>{"Load", "peer"};
    EXPECT_FALSE(p.supportsLoad());
    p.features->push_back("load");
    EXPECT_TRUE(p.supportsLoad());
}

TEST(ProbeDiscovery, SortsByDisplayNameAsAFileBrowserDoes) {
    std::vector<DiscoveredProbe> probes{named("probe 10"), named("Probe 2"), named("alpha"),
                                        named(std::nullopt, IPv4Address(10, 0, 0, 5)), named("zeta")};
    ProbeDiscovery::sort(probes);
    std::vector<std::string> names;
    for (const auto& p : probes) names.push_back(p.displayName());
    EXPECT_EQ(names, (std::vector<std::string>{"10.0.0.5", "alpha", "Probe 2", "probe 10", "zeta"}));
}

TEST(ProbeDiscovery, OwnAddressesAndLoopbackAreDroppedInOrder) {
    const std::vector<DiscoveredProbe> probes{
        named("a", IPv4Address(10, 0, 0, 1)), named("b", IPv4Address(10, 0, 0, 2)),
        named("c", IPv4Address(127, 0, 0, 1)), named("d", IPv4Address(10, 0, 0, 3))};
    const auto kept = ProbeDiscovery::removingOwn(probes, {IPv4Address(10, 0, 0, 2)});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].name, "a");
    EXPECT_EQ(kept[1].name, "d");
}

TEST(DiscoveredProbe, JSONWritesPresentTextsOnlyAndNeedsTheRequiredKeys) {
    DiscoveredProbe p{IPv4Address(192, 168, 0, 7),     "Sala", std::nullopt, "Windows 11", std::nullopt, 47474, true,
                      std::vector<std::string>{"load"}};
    const json j = p;
    EXPECT_EQ(j, json::parse(R"({"address":"192.168.0.7","name":"Sala","os":"Windows 11","tcpPort":47474,)"
                             R"("busy":true,"features":["load"]})"));
    EXPECT_EQ(j.get<DiscoveredProbe>(), p);

    p.features.reset();
    p.name.reset();
    EXPECT_EQ(json(p).get<DiscoveredProbe>(), p);
    EXPECT_NE(std::hash<DiscoveredProbe>{}(p), std::hash<DiscoveredProbe>{}(named("Sala")));

    for (const char* bad : {R"({"tcpPort":1,"busy":false})", R"({"address":"x","tcpPort":1,"busy":false})",
                            R"({"address":"1.2.3.4","busy":false})", R"({"address":"1.2.3.4","tcpPort":1})",
                            R"({"address":"1.2.3.4","tcpPort":1,"busy":false,"features":[1]})"})
        EXPECT_ANY_THROW((void)json::parse(bad).get<DiscoveredProbe>()) << bad;
}
