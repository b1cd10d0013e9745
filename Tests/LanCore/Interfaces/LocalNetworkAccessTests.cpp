#include "Builders.hpp"
#include "LanCore/Interfaces/LocalNetworkAccess.hpp"
#include "LanCore/Interfaces/NWInterfaceResolver.hpp"
#include "LanCore/Interfaces/SystemSettings.hpp"
#include "Platform/Net/NetnsSandbox.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <net/if.h>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using testing::ip;
using testing::subnet;
using Status = LocalNetworkAccess::Status;

NetworkContext context(const char* name, std::optional<IPv4Subnet> s,
                       std::optional<IPv4Address> gateway = std::nullopt) {
    return NetworkContext{name, 0, name, InterfaceKind::ethernet, s, gateway, {}, std::nullopt, std::nullopt};
}

TEST(LocalNetworkAccess, TestHostTable) {
    struct Case {
        const char* what;
        std::optional<IPv4Subnet> s;
        std::optional<IPv4Address> gw;
        std::optional<IPv4Address> host;
    };
    const Case cases[] = {
        {"no subnet", std::nullopt, std::nullopt, std::nullopt},
        {"/30", subnet("10.0.0.1/30"), std::nullopt, std::nullopt},
        {"/31", subnet("10.0.0.0/31"), std::nullopt, std::nullopt},
        {"/32", subnet("10.0.0.1/32"), std::nullopt, std::nullopt},
        {"link-local", subnet("169.254.3.4/16"), std::nullopt, std::nullopt},
        {"router below", subnet("192.168.1.20/24"), ip("192.168.1.1"), ip("192.168.1.254")},
        {"router on the last host", subnet("192.168.1.20/24"), ip("192.168.1.254"), ip("192.168.1.253")},
        {"this machine on the last host", subnet("10.0.0.254/24"), std::nullopt, ip("10.0.0.253")},
        {"/29", subnet("192.168.1.20/29"), std::nullopt, ip("192.168.1.22")},
        {"one step back only", subnet("10.0.0.254/24"), ip("10.0.0.253"), ip("10.0.0.253")},
        {"/29 without router", subnet("10.1.2.3/29"), std::nullopt, ip("10.1.2.6")},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalNetworkAccess::testHost(context("eth0", c.s, c.gw)), c.host) << c.what;
}

TEST(LocalNetworkAccess, ConnectOutcomes) {
    EXPECT_EQ(LocalNetworkAccess::statusOfConnect(0, 0), Status::granted);
    EXPECT_EQ(LocalNetworkAccess::statusOfConnect(-1, EACCES), Status::denied);
    EXPECT_EQ(LocalNetworkAccess::statusOfConnect(-1, EPERM), Status::denied);
    for (int e : {ENETUNREACH, EHOSTUNREACH, EADDRNOTAVAIL, ENODEV, EINVAL})
        EXPECT_EQ(LocalNetworkAccess::statusOfConnect(-1, e), Status::unknown) << e;
}

TEST(LocalNetworkAccess, UnusableContextsAreUnknownAtOnce) {
    EXPECT_EQ(LocalNetworkAccess::check(context("lo", std::nullopt), 1500ms), Status::unknown);
    EXPECT_EQ(LocalNetworkAccess::check(context("lo", subnet("127.0.0.1/31")), 1500ms), Status::unknown);
}

TEST(LocalNetworkAccess, LoopbackIsReachable) {
    // 127.255.255.254: a connect on a UDP socket sends nothing.
    EXPECT_EQ(LocalNetworkAccess::check(context("lo", subnet("127.0.0.1/8")), 1500ms), Status::granted);
    LocalNetworkAccess::triggerPrompt(ip("127.0.0.2"), ::if_nametoindex("lo"));
}

TEST(LocalNetworkAccess, InsideANamespace) {
    KESTRAVA_REQUIRE_NETNS();
    testing::NetnsSandbox ns;
    ASSERT_TRUE(ns.ip({"link", "add", "va", "type", "veth", "peer", "name", "vb"}));
    ASSERT_TRUE(ns.ip({"link", "set", "va", "up"}));
    ASSERT_TRUE(ns.ip({"link", "set", "vb", "up"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.77.0.2/24", "dev", "va"}));
    Status onVeth = Status::unknown, unrouted = Status::granted, unknownName = Status::unknown;
    std::optional<NWInterfaceResolver::Interface> resolved;
    ns.inThread([&] {
        resolved = NWInterfaceResolver::interface("va");
        onVeth = LocalNetworkAccess::check(context("va", subnet("10.77.0.2/24"), ip("10.77.0.1")), 1500ms);
        // No route to that subnet in the namespace: the system cannot send there.
        unrouted = LocalNetworkAccess::check(context("gone0", subnet("10.200.0.5/24")), 1500ms);
        // An interface that is gone: routed freely.
        unknownName = LocalNetworkAccess::check(context("gone0", subnet("10.77.0.2/24")), 1500ms);
    });
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->name, "va");
    EXPECT_GT(resolved->index, 0u);
    EXPECT_EQ(onVeth, Status::granted);
    EXPECT_EQ(unrouted, Status::unknown);
    EXPECT_EQ(unknownName, Status::granted);
}

TEST(NWInterfaceResolver, ExactNamesOnly) {
    auto lo = NWInterfaceResolver::interface("lo");
    ASSERT_TRUE(lo);
    EXPECT_EQ(lo->index, ::if_nametoindex("lo"));
    EXPECT_FALSE(NWInterfaceResolver::interface("LO"));
    EXPECT_FALSE(NWInterfaceResolver::interface(""));
    EXPECT_FALSE(NWInterfaceResolver::interface("a-name-much-too-long-for-linux"));
}

TEST(SystemSettings, PagesAndTheirPrograms) {
    EXPECT_EQ(LocalNetworkAccess::settingsURL(), SystemSettings::privacyAndSecurity());
    EXPECT_EQ(&LocalNetworkAccess::settingsURL(), &SystemSettings::privacyAndSecurity());
    for (const auto* url : {&SystemSettings::privacyAndSecurity(), &SystemSettings::locationServices(),
                            &SystemSettings::wifi(), &SystemSettings::networkAndFirewall()}) {
        EXPECT_TRUE(url->starts_with("settings://")) << *url;
        EXPECT_FALSE(SystemSettings::commands(*url).empty()) << *url;
    }
    EXPECT_TRUE(SystemSettings::commands("x-apple.systempreferences:com.apple.wifi-settings-extension").empty());
}

}  // namespace
}  // namespace kestrava
