#include "Platform/Net/ProcNetArp.hpp"
#include "Platform/Net/ResolverConfiguration.hpp"
#include "Platform/Net/SysClassNet.hpp"
#include "Support/TempFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace kestrava {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

TEST(SysClassNet, ReadsTheFoldersOfWirelessBridgeTunnelAndUsbEthernet) {
    testing::TempFolder root;
    const auto net = root / "class/net";
    // wlan0: a wireless folder, speed unreadable (EINVAL shows as missing here)
    write(net / "wlan0/type", "1\n");
    write(net / "wlan0/address", "a4:83:e7:01:02:03\n");
    write(net / "wlan0/carrier", "0\n");
    fs::create_directories(net / "wlan0/wireless");
    write(net / "wlan0/uevent", "DEVTYPE=wlan\nINTERFACE=wlan0\nIFINDEX=3\n");
    // br0
    write(net / "br0/type", "1\n");
    fs::create_directories(net / "br0/bridge");
    write(net / "br0/speed", "-1\n");
    write(net / "br0/duplex", "unknown\n");
    // tap7
    write(net / "tap7/type", "1\n");
    write(net / "tap7/tun_flags", "0x1002\n");
    // enx…: a USB adapter
    write(net / "enx0/type", "1\n");
    write(net / "enx0/speed", "1000\n");
    write(net / "enx0/duplex", "full\n");
    write(net / "enx0/carrier", "1\n");
    fs::create_directories(root / "bus/usb");
    fs::create_directories(root / "devices/usb1/1-1:1.0");
    fs::create_directory_symlink(root / "devices/usb1/1-1:1.0", net / "enx0/device");
    fs::create_directory_symlink(root / "bus/usb", root / "devices/usb1/1-1:1.0/subsystem");
    for (auto [file, value] : {std::pair{"rx_bytes", "10"},
                               {"tx_bytes", "20"},
                               {"rx_packets", "1"},
                               {"tx_packets", "2"},
                               {"rx_errors", "0"},
                               {"tx_errors", "3"},
                               {"collisions", "0"},
                               {"rx_dropped", "4"}})
        write(net / "enx0/statistics" / file, std::string(value) + "\n");

    SysClassNet sys(net);
    auto wlan = sys.device("wlan0");
    ASSERT_TRUE(wlan);
    EXPECT_TRUE(wlan->wireless);
    EXPECT_EQ(wlan->devType, "wlan");
    EXPECT_EQ(wlan->arpType, 1);
    ASSERT_TRUE(wlan->address);
    EXPECT_EQ((*wlan->address)[5], 0x03);
    EXPECT_EQ(wlan->carrier, false);
    EXPECT_FALSE(wlan->speedMbps);
    EXPECT_FALSE(wlan->hasDevice);

    auto br = sys.device("br0");
    ASSERT_TRUE(br);
    EXPECT_TRUE(br->bridge);
    EXPECT_FALSE(br->speedMbps);
    EXPECT_FALSE(br->duplex);

    auto tap = sys.device("tap7");
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->tunFlags, 0x1002u);

    auto usb = sys.device("enx0");
    ASSERT_TRUE(usb);
    EXPECT_TRUE(usb->hasDevice);
    EXPECT_EQ(usb->bus, "usb");
    EXPECT_EQ(usb->speedMbps, 1000u);
    EXPECT_EQ(usb->duplex, "full");
    EXPECT_EQ(usb->carrier, true);
    auto state = sys.linkState("enx0");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->carrier, true);
    EXPECT_EQ(state->duplex, "full");
    EXPECT_FALSE(sys.linkState("tap7")->carrier);
    EXPECT_FALSE(sys.linkState("missing"));
    auto stats = sys.statistics("enx0");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->rxBytes, 10u);
    EXPECT_EQ(stats->txErrors, 3u);
    EXPECT_EQ(stats->rxDropped, 4u);
    EXPECT_FALSE(sys.statistics("wlan0"));  // no statistics folder

    EXPECT_FALSE(sys.device("missing"));
    EXPECT_FALSE(sys.device("../net"));
    EXPECT_FALSE(sys.device(".."));
}

// Only a card backed by hardware (a "device" link) has a link speed; the
// figure a virtual card reports is nominal (veth 10000, tun 10) and no link.
TEST(SysClassNet, OnlyHardwareHasALinkSpeed) {
    testing::TempFolder root;
    const auto net = root / "class/net";
    struct Case {
        const char* name;
        const char* speed;
        const char* bus;  // the device's subsystem; nullptr: no "device" link
        std::optional<std::uint64_t> mbps;
    };
    const Case cases[] = {
        {"veth0", "10000", nullptr, std::nullopt}, {"tun0", "10", nullptr, std::nullopt},
        {"dummy0", "1000", nullptr, std::nullopt}, {"br0", "10000", nullptr, std::nullopt},
        {"bond0", "2000", nullptr, std::nullopt},  {"eth0", "2500", "pci", 2500},
        {"ens3", "10000", "virtio", 10000},        {"enx1", "100", "usb", 100},
        {"eth1", "-1", "pci", std::nullopt},
    };
    for (const auto& c : cases) {
        write(net / c.name / "type", "1\n");
        write(net / c.name / "speed", std::string(c.speed) + "\n");
        write(net / c.name / "duplex", "full\n");
        if (c.bus) {
            const auto device = root / "devices" / c.name;
            fs::create_directories(device);
            fs::create_directories(root / "bus" / c.bus);
            fs::create_directory_symlink(root / "bus" / c.bus, device / "subsystem");
            fs::create_directory_symlink(device, net / c.name / "device");
        }
    }
    write(net / "tun0/tun_flags", "0x1001\n");
    fs::create_directories(net / "br0/bridge");
    fs::create_directories(net / "bond0/bonding");

    const SysClassNet sys(net);
    for (const auto& c : cases) {
        const auto d = sys.device(c.name);
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->speedMbps, c.mbps) << c.name;
        EXPECT_EQ(d->hasDevice, c.bus != nullptr) << c.name;
        EXPECT_EQ(d->duplex, "full") << c.name;  // the rest of the folder is read as before
    }
}

TEST(SysClassNet, ValueParsers) {
    EXPECT_EQ(SysClassNet::parseSpeed("10000\n"), 10000u);
    for (auto bad : {"-1", "0", "4294967295", "", "fast"}) EXPECT_FALSE(SysClassNet::parseSpeed(bad)) << bad;
    EXPECT_TRUE(SysClassNet::parseAddress("00:00:00:00:00:00"));
    EXPECT_FALSE(SysClassNet::parseAddress("00:00:00:00:00"));  // a 5-byte hardware address
    EXPECT_FALSE(SysClassNet::parseAddress("00:00:00:00:00:00:00:00"));
    EXPECT_EQ(SysClassNet::parseInteger(" 0x1002 "), 0x1002);
    EXPECT_EQ(SysClassNet::parseInteger("-5"), -5);
    EXPECT_FALSE(SysClassNet::parseInteger("12a"));
}

TEST(ResolverConfiguration, GlobalServersFollowTheStubToItsUpstreamList) {
    testing::TempFolder root;
    ResolverConfiguration::Paths paths{root / "resolv.conf", root / "upstream.conf", root / "netif"};
    write(paths.resolvConf,
          "# comment\nsearch lan\nnameserver 192.168.1.1\nnameserver   fe80::1%eth0\noptions edns0\n");
    EXPECT_EQ(ResolverConfiguration(paths).globalServers(), (std::vector<std::string>{"192.168.1.1", "fe80::1%eth0"}));

    write(paths.resolvConf, "nameserver 127.0.0.53\noptions edns0 trust-ad\n");
    EXPECT_EQ(ResolverConfiguration(paths).globalServers(),
              std::vector<std::string>{"127.0.0.53"});  // no upstream file
    write(paths.resolvedUpstream, "nameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    EXPECT_EQ(ResolverConfiguration(paths).globalServers(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));

    write(
        paths.resolvedLinks / "3",
        "# This is private data. Do not parse.\nLLMNR=yes\nDNS=192.168.1.1 1.1.1.1:853#one.one.one.one fe80::1%3 [2001:db8::1]:53\n");
    write(paths.resolvedLinks / "7", "LLMNR=yes\n");
    write(paths.resolvedLinks / "lo", "DNS=9.9.9.9\n");
    auto links = ResolverConfiguration(paths).linkServers();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[3], (std::vector<std::string>{"192.168.1.1", "1.1.1.1", "fe80::1", "2001:db8::1"}));
}

TEST(ProcNetArp, ParsesTheTableAndSkipsTheHeading) {
    const char* text =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.1      0x1         0x2         a4:83:e7:01:02:03     *        eth0\n"
        "192.168.1.50     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "10.0.0.9         0x1         0x6         02:11:22:33:44:55     *        br0\n"
        "garbage line\n";
    auto entries = ProcNetArp::parse(text);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].ipv4, 0xC0A80101u);
    EXPECT_EQ(entries[0].flags, 2u);
    EXPECT_EQ(entries[0].device, "eth0");
    EXPECT_EQ(entries[2].flags, 6u);
    EXPECT_EQ(entries[2].device, "br0");
}

}  // namespace
}  // namespace kestrava
