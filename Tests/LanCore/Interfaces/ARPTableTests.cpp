#include "Builders.hpp"
#include "LanCore/Interfaces/ARPTable.hpp"
#include "Platform/Net/NetnsSandbox.hpp"
#include "Platform/Net/RtnetlinkRecords.hpp"

#include <gtest/gtest.h>
#include <linux/neighbour.h>
#include <net/if.h>
#include <unordered_set>

namespace kestrava {
namespace {

using testing::ip;
using testing::mac;

NeighbourRecord neighbour(std::uint32_t index, const char* address, std::optional<MACAddress> hw, std::uint16_t state) {
    NeighbourRecord n;
    n.index = index;
    n.ipv4 = ip(address).raw;
    if (hw) n.mac = hw->bytes;
    n.state = state;
    return n;
}

TEST(ARPTable, FiltersIncompleteBroadcastMulticastAndEmptyAddresses) {
    const std::vector<NeighbourRecord> table = {
        neighbour(2, "192.168.1.1", mac("A4:83:E7:01:02:03"), NUD_REACHABLE),
        neighbour(2, "192.168.1.7", std::nullopt, NUD_INCOMPLETE),
        neighbour(2, "192.168.1.8", mac("A4:83:E7:01:02:08"), NUD_FAILED),
        neighbour(2, "255.255.255.255", mac("A4:83:E7:01:02:04"), NUD_NOARP),
        neighbour(2, "224.0.0.251", mac("01:00:5E:00:00:FB"), NUD_NOARP),
        neighbour(2, "192.168.1.9", mac("FF:FF:FF:FF:FF:FF"), NUD_STALE),
        neighbour(2, "192.168.1.10", mac("00:00:00:00:00:00"), NUD_STALE),
        neighbour(3, "10.0.0.9", mac("02:11:22:33:44:55"), NUD_PERMANENT),
    };
    auto all = ARPTable::fromNeighbours(table, std::nullopt);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (ARPEntry{ip("192.168.1.1"), mac("A4:83:E7:01:02:03"), 2, false}));
    EXPECT_EQ(all[1], (ARPEntry{ip("10.0.0.9"), mac("02:11:22:33:44:55"), 3, true}));
    auto one = ARPTable::fromNeighbours(table, 3u);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].interfaceIndex, 3u);
    EXPECT_EQ(std::unordered_set<ARPEntry>(all.begin(), all.end()).size(), 2u);
}

TEST(ARPTable, ProcTableFallback) {
    const std::string text =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.1      0x1         0x2         a4:83:e7:01:02:03     *        eth0\n"
        "192.168.1.50     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "10.0.0.9         0x1         0x6         02:11:22:33:44:55     *        br0\n";
    auto index = [](const std::string& n) -> std::uint32_t { return n == "eth0" ? 2 : n == "br0" ? 5 : 0; };
    auto all = ARPTable::fromProcArp(text, std::nullopt, index);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (ARPEntry{ip("192.168.1.1"), mac("A4:83:E7:01:02:03"), 2, false}));
    EXPECT_EQ(all[1], (ARPEntry{ip("10.0.0.9"), mac("02:11:22:33:44:55"), 5, true}));
    EXPECT_EQ(ARPTable::fromProcArp(text, 5u, index).size(), 1u);
}

TEST(ARPTable, ReadsTheNamespacesNeighbours) {
    KESTRAVA_REQUIRE_NETNS();
    testing::NetnsSandbox ns;
    ASSERT_TRUE(ns.ip({"link", "add", "va", "type", "veth", "peer", "name", "vb"}));
    ASSERT_TRUE(ns.ip({"link", "add", "vc", "type", "veth", "peer", "name", "vd"}));
    for (auto d : {"va", "vb", "vc", "vd"}) ASSERT_TRUE(ns.ip({"link", "set", d, "up"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.77.0.2/24", "dev", "va"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.88.0.2/24", "dev", "vc"}));
    ASSERT_TRUE(ns.ip({"neigh", "add", "10.77.0.9", "lladdr", "02:11:22:33:44:55", "dev", "va", "nud", "permanent"}));
    ASSERT_TRUE(ns.ip({"neigh", "add", "10.88.0.7", "lladdr", "02:aa:bb:cc:dd:ee", "dev", "vc", "nud", "reachable"}));
    std::vector<ARPEntry> all, onVa;
    std::uint32_t va = 0, vc = 0;
    ns.inThread([&] {
        va = ::if_nametoindex("va");
        vc = ::if_nametoindex("vc");
        all = ARPTable::read();
        onVa = ARPTable::read(va);
    });
    ASSERT_GT(va, 0u);
    ASSERT_EQ(all.size(), 2u);
    auto find = [&](const char* a) {
        for (const auto& e : all)
            if (e.ip == ip(a)) return e;
        return ARPEntry{};
    };
    EXPECT_EQ(find("10.77.0.9"), (ARPEntry{ip("10.77.0.9"), mac("02:11:22:33:44:55"), va, true}));
    EXPECT_EQ(find("10.88.0.7"), (ARPEntry{ip("10.88.0.7"), mac("02:AA:BB:CC:DD:EE"), vc, false}));
    ASSERT_EQ(onVa.size(), 1u);
    EXPECT_EQ(onVa[0].ip, ip("10.77.0.9"));
}

}  // namespace
}  // namespace kestrava
