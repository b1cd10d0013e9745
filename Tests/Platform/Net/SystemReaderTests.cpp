#include "NetnsSandbox.hpp"
#include "Platform/Net/NetlinkWatcher.hpp"
#include "Platform/Net/Rtnetlink.hpp"
#include "Platform/Net/SysClassNet.hpp"

#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <net/if.h>

namespace kestrava {
namespace {

const LinkRecord* findLink(const std::vector<LinkRecord>& links, const std::string& name) {
    auto it = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.name == name; });
    return it == links.end() ? nullptr : &*it;
}

TEST(SystemReaders, LoopbackAsTheKernelReportsIt) {
    auto links = Rtnetlink::readLinks();
    auto* lo = findLink(links, "lo");
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->index, ::if_nametoindex("lo"));
    EXPECT_TRUE(lo->flags & IFF_UP);
    EXPECT_EQ(lo->arpType, 772);
    EXPECT_GT(lo->mtu, 0u);
    EXPECT_TRUE(lo->statistics);

    auto addresses = Rtnetlink::readAddresses();
    EXPECT_TRUE(std::any_of(addresses.begin(), addresses.end(), [&](const auto& a) {
        return a.index == lo->index && a.family == AF_INET && a.ipv4 == 0x7F000001u && a.prefixLength == 8;
    }));
    EXPECT_TRUE(SysClassNet().device("lo"));
    EXPECT_TRUE(SysClassNet().statistics("lo"));
}

TEST(SystemReaders, VethBridgeAndTapInsideANamespace) {
    KESTRAVA_REQUIRE_NETNS();
    testing::NetnsSandbox ns;
    ASSERT_TRUE(ns.ip({"link", "add", "va", "type", "veth", "peer", "name", "vb"}));
    ASSERT_TRUE(ns.ip({"link", "add", "vc", "type", "veth", "peer", "name", "vd"}));
    ASSERT_TRUE(ns.ip({"link", "add", "br0", "type", "bridge"}));
    ASSERT_TRUE(ns.ip({"tuntap", "add", "tap7", "mode", "tap"}));
    for (auto dev : {"va", "vb", "vc", "vd", "br0"}) ASSERT_TRUE(ns.ip({"link", "set", dev, "up"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.77.0.2/24", "dev", "va"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.88.0.2/24", "dev", "vc"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "192.168.77.1/24", "dev", "br0"}));
    ASSERT_TRUE(ns.ip({"route", "add", "default", "via", "10.77.0.1", "dev", "va", "metric", "200"}));
    ASSERT_TRUE(ns.ip({"route", "add", "default", "via", "10.88.0.1", "dev", "vc", "metric", "50"}));
    ASSERT_TRUE(ns.ip({"neigh", "add", "10.77.0.9", "lladdr", "02:11:22:33:44:55", "dev", "va", "nud", "permanent"}));

    std::vector<LinkRecord> links;
    std::vector<AddressRecord> addresses;
    std::vector<RouteRecord> routes;
    std::vector<NeighbourRecord> neighbours;
    ns.inThread([&] {
        links = Rtnetlink::readLinks();
        addresses = Rtnetlink::readAddresses();
        routes = Rtnetlink::readRoutes();
        neighbours = Rtnetlink::readNeighbours();
    });
    for (auto name : {"lo", "va", "vb", "vc", "vd", "br0", "tap7"}) EXPECT_NE(findLink(links, name), nullptr) << name;
    ASSERT_NE(findLink(links, "va"), nullptr);
    const auto va = findLink(links, "va")->index, vc = findLink(links, "vc")->index;
    EXPECT_EQ(findLink(links, "va")->kind, "veth");
    EXPECT_EQ(findLink(links, "br0")->kind, "bridge");
    EXPECT_EQ(findLink(links, "tap7")->kind, "tun");
    EXPECT_TRUE(findLink(links, "va")->mac);
    EXPECT_TRUE(std::any_of(addresses.begin(), addresses.end(), [&](const auto& a) {
        return a.index == va && a.ipv4 == 0x0A4D0002u && a.prefixLength == 24;
    }));

    auto gateways = Rtnetlink::defaultGateways(routes);
    ASSERT_EQ(gateways.size(), 2u);
    EXPECT_EQ(gateways[0], (std::pair<std::uint32_t, std::uint32_t>{vc, 0x0A580001u}));
    EXPECT_EQ(gateways[1], (std::pair<std::uint32_t, std::uint32_t>{va, 0x0A4D0001u}));
    EXPECT_EQ(Rtnetlink::primaryInterface(routes), vc);

    auto permanent =
        std::find_if(neighbours.begin(), neighbours.end(), [](const auto& n) { return n.ipv4 == 0x0A4D0009u; });
    ASSERT_NE(permanent, neighbours.end());
    EXPECT_EQ(permanent->index, va);
    EXPECT_TRUE(permanent->state & NUD_PERMANENT);

    // The namespace's own /sys: veth says full duplex with link; its nominal
    // 10 Gb/s is no link speed.
    auto sys = ns.inChild([] {
        auto d = SysClassNet().device("va");
        auto b = SysClassNet().device("br0");
        auto t = SysClassNet().device("tap7");
        if (!d || !b || !t) return std::string("missing");
        return (d->speedMbps ? std::to_string(*d->speedMbps) : std::string("no-speed")) + " " +
               d->duplex.value_or("-") + " " + (d->carrier.value_or(false) ? "carrier" : "none") + " " +
               (b->bridge ? "bridge" : "-") + " " + std::to_string(t->tunFlags.value_or(0) & 0x3);
    });
    ASSERT_TRUE(sys);
    EXPECT_EQ(*sys, "no-speed full carrier bridge 2");
}

TEST(SystemReaders, WatcherReportsAnAddressChangeInTheNamespace) {
    KESTRAVA_REQUIRE_NETNS();
    testing::NetnsSandbox ns;
    ASSERT_TRUE(ns.ip({"link", "add", "va", "type", "veth", "peer", "name", "vb"}));
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    NetlinkWatcher watcher;
    bool started = false;
    ns.inThread([&] {  // the change socket belongs to the namespace it was opened in
        started = watcher.start([&] {
            std::lock_guard lock(mutex);
            ++calls;
            changed.notify_all();
        });
    });
    ASSERT_TRUE(started);
    EXPECT_TRUE(watcher.running());
    ASSERT_TRUE(ns.ip({"addr", "add", "10.99.0.1/24", "dev", "va"}));
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls > 0; }));
    }
    watcher.stop();
    EXPECT_FALSE(watcher.running());
    const int before = calls;
    ASSERT_TRUE(ns.ip({"addr", "add", "10.99.1.1/24", "dev", "va"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, before);  // nothing after stop
}

}  // namespace
}  // namespace kestrava
