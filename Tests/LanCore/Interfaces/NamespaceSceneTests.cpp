// The inventory, monitor, ARP table and Local Network check against a real
// network: the scene of Platform/Net/NamespaceScene.hpp.
#include "LanCore/Interfaces/ARPTable.hpp"
#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/LocalNetworkAccess.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/Net/NamespaceScene.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using Status = LocalNetworkAccess::Status;
using nlohmann::json;

// Datagrams to the peer's discard port, from a socket of the calling thread's namespace.
void sendToPeer(int count, std::size_t size = 500) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    ::inet_pton(AF_INET, "192.168.77.1", &to.sin_addr);
    const std::string payload(size, 'k');
    for (int i = 0; i < count; ++i)
        ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

json describe(const NetInterface& r) {
    json ipv4 = json::array();
    for (const auto& s : r.ipv4) ipv4.push_back(s.address.description() + "/" + std::to_string(s.prefixLength()));
    json dns = json::array();
    for (const auto& d : r.dnsServers) dns.push_back(d.description());
    return {{"name", r.bsdName},
            {"display", r.displayName},
            {"kind", r.kind},
            {"link", r.hasLink},
            {"connected", r.isConnected()},
            {"primary", r.isPrimary},
            {"ipv4", ipv4},
            {"gateway", r.gateway ? r.gateway->description() : ""},
            {"dns", dns},
            {"mac", r.macAddress ? r.macAddress->description() : ""},
            {"bytesOut", r.counters.bytesOut},
            {"packetsOut", r.counters.packetsOut},
            {"bytesIn", r.counters.bytesIn}};
}

class NamespaceSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESTRAVA_REQUIRE_NETNS();
        scene.emplace();
        ASSERT_TRUE(scene->ok()) << "the namespace scene failed: " << scene->failure();
    }
    std::optional<testing::NamespaceScene> scene;
};

TEST_F(NamespaceSceneTest, InventoryShowsTheVethAsThePrimaryEthernetAndCountsItsTraffic) {
    // A child with the namespace's own /sys and resolv.conf, as `ip netns exec` would give it.
    auto text = scene->main.inChild(
        [] {
            json out;
            json list = json::array();
            for (const auto& r : InterfaceInventory::snapshot()) list.push_back(describe(r));
            out["before"] = list;
            sendToPeer(40);
            std::this_thread::sleep_for(100ms);
            json after = json::array();
            for (const auto& r : InterfaceInventory::snapshot()) after.push_back(describe(r));
            out["after"] = after;
            return out.dump();
        },
        scene->resolvBind());
    ASSERT_TRUE(text) << "the child could not read the namespace";
    const auto out = json::parse(*text);
    const auto& list = out["before"];
    std::vector<std::string> names;
    for (const auto& r : list) names.push_back(r["name"]);
    // Primary and connected first; then by kind: bridge, VPN, other; never lo.
    EXPECT_EQ(names, (std::vector<std::string>{"en77", "br7", "tun7", "dm0"})) << list.dump(1);

    const auto& en77 = list[0];
    EXPECT_EQ(en77["kind"], "ethernet");  // no device behind a veth: classified by its name
    EXPECT_EQ(en77["link"], true);
    EXPECT_EQ(en77["connected"], true);
    EXPECT_EQ(en77["primary"], true);
    EXPECT_EQ(en77["ipv4"], json::array({"192.168.77.2/24"}));
    EXPECT_EQ(en77["gateway"], "192.168.77.1");
    EXPECT_EQ(en77["dns"], json::array({"192.168.77.53"}));
    EXPECT_EQ(en77["mac"], "02:77:00:00:00:02");
    EXPECT_EQ(en77["display"], "en77");

    auto at = [&](const json& l, const std::string& name) {
        for (const auto& r : l)
            if (r["name"] == name) return r;
        return json();
    };
    EXPECT_EQ(at(list, "br7")["kind"], "bridge");
    EXPECT_EQ(at(list, "br7")["display"], "Ponte (br7)");
    EXPECT_EQ(at(list, "tun7")["kind"], "vpn");
    EXPECT_EQ(at(list, "tun7")["display"], "VPN (tun7)");
    const auto dm0 = at(list, "dm0");
    EXPECT_EQ(dm0["kind"], "other");
    EXPECT_EQ(dm0["link"], true);
    EXPECT_EQ(dm0["connected"], false);  // only a link-local address
    EXPECT_EQ(dm0["ipv4"], json::array({"169.254.7.7/16"}));
    EXPECT_EQ(dm0["dns"], json::array());  // not the primary: no DNS of its own

    // 40 datagrams of 500 bytes (528 with UDP and IP headers) went out on en77.
    const auto later = at(out["after"], "en77");
    EXPECT_GE(later["packetsOut"].get<std::uint64_t>(), en77["packetsOut"].get<std::uint64_t>() + 40);
    EXPECT_GE(later["bytesOut"].get<std::uint64_t>(), en77["bytesOut"].get<std::uint64_t>() + 40 * 528);
    // The peer's answers (port unreachable) and its ARP reply came in.
    EXPECT_GT(later["bytesIn"].get<std::uint64_t>(), en77["bytesIn"].get<std::uint64_t>());
}

TEST_F(NamespaceSceneTest, MonitorPublishesAnAddedAddressQuicklyAndQuietRefreshesNotify) {
    auto& main = scene->main;
    auto text = main.inChild([&main] {
        QueueExecutor executor;
        InterfaceMonitor monitor(executor);  // the 2 s refresh and the change events
        int interfaceChanges = 0, updates = 0;
        json published = json::array();  // every list that notified, to show what differed
        monitor.observeInterfaces([&] {
            ++interfaceChanges;
            json list = json::array();
            for (const auto& r : monitor.interfaces()) list.push_back(describe(r));
            published.push_back(list);
        });
        monitor.observeLastUpdate([&] { ++updates; });
        // The executor's clock follows the real one, so the periodic refresh runs on time.
        auto last = std::chrono::steady_clock::now();
        auto waitFor = [&](auto condition, std::chrono::milliseconds limit) {
            const auto end = std::chrono::steady_clock::now() + limit;
            while (std::chrono::steady_clock::now() < end) {
                const auto now = std::chrono::steady_clock::now();
                const auto step = std::chrono::duration_cast<MainExecutor::Duration>(now - last);
                last += step;
                executor.advance(step);
                executor.drain();
                if (condition()) return true;
                std::this_thread::sleep_for(2ms);
            }
            return false;
        };
        auto addresses = [&] {
            auto en77 = monitor.interface(std::string("en77"));
            return en77 ? en77->ipv4.size() : 0u;
        };
        json out;
        monitor.start();
        out["first"] = waitFor([&] { return addresses() == 1; }, 5s);
        // Wait until a refresh ended without a change, so that the next change is the address.
        waitFor([] { return false; }, 300ms);

        const auto start = std::chrono::steady_clock::now();
        main.ip({"addr", "add", "192.168.77.9/24", "dev", "en77"});
        out["added"] = waitFor([&] { return addresses() == 2; }, 5s);
        out["publishMs"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        // Nothing changes now: two periodic refreshes read equal lists.
        waitFor([] { return false; }, 300ms);
        const int changesBefore = interfaceChanges, updatesBefore = updates;
        waitFor([&] { return updates >= updatesBefore + 2; }, 6s);
        out["quietUpdates"] = updates - updatesBefore;
        out["quietChanges"] = interfaceChanges - changesBefore;
        out["published"] = published;
        monitor.stop();
        executor.drain();
        return out.dump();
    });
    ASSERT_TRUE(text) << "the child could not run the monitor";
    const auto out = json::parse(*text);
    EXPECT_EQ(out["first"], true);
    ASSERT_EQ(out["added"], true);
    EXPECT_LT(out["publishMs"].get<double>(), 500.0) << "the change event did not refresh the list";
    EXPECT_GE(out["quietUpdates"].get<int>(), 2);
    EXPECT_EQ(out["quietChanges"], 0) << "equal lists notified:\n" << out["published"].dump(1);
}

TEST_F(NamespaceSceneTest, ARPTableShowsThePeerAfterTrafficAndPermanentEntries) {
    ASSERT_TRUE(scene->main.ip(
        {"neigh", "add", "192.168.77.50", "lladdr", "02:77:00:00:00:50", "dev", "en77", "nud", "permanent"}));
    std::vector<ARPEntry> before, after;
    std::uint32_t index = 0;
    scene->main.inThread([&] {
        index = ::if_nametoindex("en77");
        before = ARPTable::read(index);
        sendToPeer(1);
        for (int i = 0; i < 200; ++i) {
            after = ARPTable::read(index);
            if (after.size() >= 2) break;
            std::this_thread::sleep_for(10ms);
        }
    });
    const auto peerIP = *IPv4Address::parse("192.168.77.1");
    const ARPEntry permanent{*IPv4Address::parse("192.168.77.50"), *MACAddress::parse("02:77:00:00:00:50"), index,
                             true};
    EXPECT_EQ(before, std::vector<ARPEntry>{permanent});
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(std::find(after.begin(), after.end(), permanent), after.end());
    EXPECT_NE(
        std::find(after.begin(), after.end(), ARPEntry{peerIP, *MACAddress::parse("02:77:00:00:00:01"), index, false}),
        after.end());
}

NetworkContext contextOn(const char* name) {
    return NetworkContext{name,
                          0,
                          name,
                          InterfaceKind::ethernet,
                          IPv4Subnet::parse("192.168.77.2/24"),
                          IPv4Address::parse("192.168.77.1"),
                          {},
                          std::nullopt,
                          std::nullopt};
}

TEST_F(NamespaceSceneTest, LocalNetworkCheckOnTheSubnet) {
    const std::string rules =
        std::string(::testing::TempDir()) + "kestrava-reject-" + std::to_string(::getpid()) + ".nft";
    std::ofstream(rules) << "table inet kestrava_test {\n"
                            "  chain output { type filter hook output priority 0; udp dport 9 reject; }\n"
                            "}\n";
    Status plain = Status::unknown, underFirewall = Status::unknown, refusedRoute = Status::unknown;
    double plainMs = 0;
    int sendError = 0;
    bool firewall = false;
    scene->main.inThread([&] {
        const auto start = std::chrono::steady_clock::now();
        plain = LocalNetworkAccess::check(contextOn("en77"), 1500ms);
        plainMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        // An output firewall rule refuses what is sent to port 9. The check
        // sends nothing, so it cannot see the rule and still says granted;
        // a real datagram is refused (the rule is in force).
        firewall = testnet::output({"ip", "netns", "exec", scene->main.name(), "nft", "-f", rules}).empty() &&
                   testnet::output({"ip", "netns", "exec", scene->main.name(), "nft", "list", "ruleset"})
                           .find("kestrava_test") != std::string::npos;
        underFirewall = LocalNetworkAccess::check(contextOn("en77"), 1500ms);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        ::inet_pton(AF_INET, "192.168.77.254", &to.sin_addr);
        if (::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) sendError = errno;
        ::close(fd);

        // A refusal at connect time is what the check can see: a routing
        // rule that prohibits the test host, on a check whose interface is
        // gone (so the socket follows the routing).
        scene->main.ip({"rule", "add", "to", "192.168.77.254", "prohibit"});
        refusedRoute = LocalNetworkAccess::check(contextOn("gone0"), 1500ms);
    });
    std::remove(rules.c_str());
    EXPECT_EQ(plain, Status::granted);
    EXPECT_LT(plainMs, 1500.0);
    EXPECT_EQ(refusedRoute, Status::denied);
    if (!firewall) GTEST_SKIP() << "nft could not load a rule set in the namespace (scripts/deps.sh installs nftables)";
    EXPECT_EQ(sendError, EPERM);
    EXPECT_EQ(underFirewall, Status::granted);
}

}  // namespace
}  // namespace kestrava
