#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/Net/NetnsSandbox.hpp"
#include "Support/TempFolder.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrava {
namespace {

using namespace std::chrono_literals;

nlohmann::json describe(const std::vector<NetInterface>& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : list) {
        nlohmann::json j;
        j["name"] = r.bsdName;
        j["display"] = r.displayName;
        j["kind"] = r.kind;
        j["index"] = r.index;
        j["up"] = r.isUp;
        j["link"] = r.hasLink;
        j["hardware"] = r.isHardware;
        j["primary"] = r.isPrimary;
        j["mtu"] = r.mtu;
        j["ipv4"] = nlohmann::json::array();
        for (const auto& s : r.ipv4)
            j["ipv4"].push_back(s.address.description() + "/" + std::to_string(s.prefixLength()));
        j["ipv6"] = r.ipv6.size();
        j["gateway"] = r.gateway ? r.gateway->description() : "";
        j["speed"] = r.linkSpeedBitsPerSecond.value_or(0);
        j["duplex"] = r.duplex ? std::string(NetInterface::rawValue(*r.duplex)) : "";
        j["mac"] = r.macAddress ? r.macAddress->description() : "";
        j["dns"] = nlohmann::json::array();
        for (const auto& d : r.dnsServers) j["dns"].push_back(d.description());
        j["bytesIn"] = r.counters.bytesIn;
        out.push_back(j);
    }
    return out;
}

TEST(SystemInventory, SnapshotOfANamespaceWithVethBridgeAndTap) {
    KESTRAVA_REQUIRE_NETNS();
    testing::NetnsSandbox ns;
    ASSERT_TRUE(ns.ip({"link", "add", "va", "type", "veth", "peer", "name", "vb"}));
    ASSERT_TRUE(ns.ip({"link", "add", "vc", "type", "veth", "peer", "name", "vd"}));
    ASSERT_TRUE(ns.ip({"link", "add", "br0", "type", "bridge"}));
    ASSERT_TRUE(ns.ip({"tuntap", "add", "tap7", "mode", "tap"}));
    ASSERT_TRUE(ns.ip({"link", "set", "vd", "master", "br0"}));
    ASSERT_TRUE(ns.ip({"link", "set", "va", "address", "3c:22:fb:00:00:01"}));
    for (auto d : {"va", "vb", "vc", "vd", "br0"}) ASSERT_TRUE(ns.ip({"link", "set", d, "up"}));
    ASSERT_TRUE(ns.ip({"link", "set", "va", "mtu", "1400"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.77.0.2/24", "dev", "va"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "169.254.9.9/16", "dev", "vc"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.88.0.2/24", "dev", "vc"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "192.168.77.1/24", "dev", "br0"}));
    ASSERT_TRUE(ns.ip({"route", "add", "default", "via", "10.77.0.1", "dev", "va", "metric", "200"}));
    ASSERT_TRUE(ns.ip({"route", "add", "default", "via", "10.88.0.1", "dev", "vc", "metric", "50"}));

    testing::TempFolder folder;
    std::ofstream(folder / "resolv.conf") << "nameserver 10.88.0.53\nnameserver fe80::1\n";
    auto text = ns.inChild([] { return describe(InterfaceInventory::snapshot()).dump(); },
                           {{(folder / "resolv.conf").string(), "/etc/resolv.conf"}});
    ASSERT_TRUE(text) << "the child could not read the namespace";
    auto list = nlohmann::json::parse(*text);
    std::vector<std::string> names;
    for (const auto& r : list) names.push_back(r["name"]);
    // lo is never listed; vc is primary (metric 50) and comes first, the other
    // connected interfaces next, the rest last.
    ASSERT_EQ(names.size(), 6u) << list.dump(1);
    EXPECT_EQ(names[0], "vc");
    EXPECT_EQ(std::count(names.begin(), names.end(), "lo"), 0);
    auto at = [&](const std::string& n) {
        for (const auto& r : list)
            if (r["name"] == n) return r;
        return nlohmann::json();
    };
    auto vc = at("vc");
    EXPECT_EQ(vc["primary"], true);
    EXPECT_EQ(vc["kind"], "other");
    EXPECT_EQ(vc["gateway"], "10.88.0.1");
    EXPECT_EQ(vc["dns"], nlohmann::json::array({"10.88.0.53"}));
    EXPECT_EQ(vc["ipv4"], nlohmann::json::array({"169.254.9.9/16", "10.88.0.2/24"}));
    auto va = at("va");
    EXPECT_EQ(va["primary"], false);
    EXPECT_EQ(va["gateway"], "10.77.0.1");
    EXPECT_EQ(va["dns"], nlohmann::json::array());
    EXPECT_EQ(va["link"], true);
    EXPECT_EQ(va["speed"], 0) << "a veth's nominal 10 Gb/s is no link speed";
    EXPECT_EQ(va["duplex"], "full");
    EXPECT_EQ(va["mtu"], 1400);
    EXPECT_EQ(va["mac"], "3C:22:FB:00:00:01");
    EXPECT_EQ(va["display"], "va");
    EXPECT_EQ(va["hardware"], false);
    auto br = at("br0");
    EXPECT_EQ(br["kind"], "bridge");
    EXPECT_EQ(br["display"], "Ponte (br0)");
    auto tap = at("tap7");
    EXPECT_EQ(tap["kind"], "vpn");
    EXPECT_EQ(tap["display"], "VPN (tap7)");
    EXPECT_EQ(tap["up"], false);
    EXPECT_EQ(tap["link"], false);
    EXPECT_EQ(tap["speed"], 0);
    EXPECT_EQ(tap["duplex"], "");
}

TEST(SystemInventory, TheMonitorFollowsChangeEventsInANamespace) {
    KESTRAVA_REQUIRE_NETNS();
    testing::NetnsSandbox ns;
    ASSERT_TRUE(ns.ip({"link", "add", "va", "type", "veth", "peer", "name", "vb"}));
    bool sawFirst = false, sawChange = false;
    ns.inThread([&] {
        QueueExecutor executor;
        InterfaceMonitor::Options options;
        options.period = std::chrono::hours(1);  // only change events refresh
        InterfaceMonitor monitor(executor, options);
        auto waitFor = [&](auto condition) {
            for (int i = 0; i < 1000; ++i) {
                executor.drain();
                if (condition()) return true;
                std::this_thread::sleep_for(10ms);
            }
            return false;
        };
        monitor.start();
        sawFirst = waitFor([&] { return monitor.interface(std::string("va")).has_value(); });
        ns.ip({"addr", "add", "10.66.0.1/24", "dev", "va"});
        sawChange = waitFor([&] {
            auto va = monitor.interface(std::string("va"));
            return va && !va->ipv4.empty() && va->ipv4[0].address.description() == "10.66.0.1";
        });
        monitor.stop();
    });
    EXPECT_TRUE(sawFirst);
    EXPECT_TRUE(sawChange);
}

}  // namespace
}  // namespace kestrava
