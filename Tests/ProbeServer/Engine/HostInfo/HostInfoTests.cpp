#include "LanCore/Interfaces/NetInterface.hpp"
#include "ProbeServer/Engine/HostInfo/CPUMeter.hpp"
#include "ProbeServer/Engine/HostInfo/CPUTicks.hpp"
#include "ProbeServer/Engine/HostInfo/HostInfoProvider.hpp"
#include "ProbeServer/Engine/HostInfo/ProbeHostInfo.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrava {
namespace {

using Kind = NetInterface::Kind;

NetInterface nic(const char* name, Kind kind, std::vector<const char*> cidrs) {
    NetInterface r;
    r.bsdName = name;
    r.displayName = std::string("Porta ") + name;
    r.kind = kind;
    r.isUp = true;
    r.hasLink = true;
    for (auto c : cidrs) r.ipv4.push_back(*IPv4Subnet::parse(c));
    return r;
}

ProbeHostInfo sample() {
    ProbeHostInfo info;
    info.name = "Bancada";
    info.version = "1.2.0";
    info.os = "Debian GNU/Linux 12 (6.1.0-18-amd64)";
    info.osShort = "Debian GNU/Linux 12";
    info.cpuModel = "Intel(R) Core(TM) i7";
    info.cpuCount = 8;
    return info;
}

TEST(ProbeHostInfo, DescribesInterfacesWithAnIPv4Address) {
    auto wifi = nic("wlan0", Kind::wifi, {"169.254.10.1/16", "192.168.1.5/24"});
    wifi.macAddress = MACAddress::parse("A4:83:E7:01:02:03");
    wifi.linkSpeedBitsPerSecond = 866'700'000;
    wifi.isPrimary = true;
    auto linkLocal = nic("eth0", Kind::ethernet, {"169.254.10.1/16"});
    linkLocal.macAddress = MACAddress::privacyPlaceholder;
    auto vpn = nic("tun0", Kind::vpn, {"10.8.0.2/32"});
    vpn.macAddress = MACAddress::parse("00:00:00:00:00:00");
    vpn.hasLink = false;
    auto bare = nic("eth1", Kind::ethernet, {});
    auto list = ProbeHostInfo::describe({wifi, linkLocal, vpn, bare});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].ip.description(), "192.168.1.5");
    EXPECT_EQ(list[0].prefix, 24);
    EXPECT_EQ(list[0].kind, ProbeHostInfo::Interface::Kind::wifi);
    EXPECT_EQ(list[0].mac, "A4:83:E7:01:02:03");
    EXPECT_DOUBLE_EQ(*list[0].linkMbps, 866.7);
    EXPECT_TRUE(list[0].isPrimary);
    EXPECT_TRUE(list[0].up);
    EXPECT_EQ(list[1].ip.description(), "169.254.10.1");
    EXPECT_EQ(list[1].prefix, 16);
    EXPECT_EQ(list[1].kind, ProbeHostInfo::Interface::Kind::ethernet);
    EXPECT_FALSE(list[1].mac);
    EXPECT_EQ(list[2].kind, ProbeHostInfo::Interface::Kind::other);
    EXPECT_EQ(list[2].detailedKind, Kind::vpn);
    EXPECT_FALSE(list[2].mac);
    EXPECT_FALSE(list[2].up);
}

TEST(ProbeHostInfo, AgentObjectBytes) {
    auto info = sample();
    auto wired = nic("eth0", Kind::ethernet, {"10.0.0.5/24"});
    wired.linkSpeedBitsPerSecond = 1'000'000'000;
    wired.macAddress = MACAddress::parse("3C:22:FB:00:00:01");
    info.interfaces = ProbeHostInfo::describe({wired, nic("wlan0", Kind::wifi, {"192.168.1.5/24"})});
    EXPECT_EQ(
        info.json().text(),
        R"j({"name":"Bancada","version":"1.2.0","os":"Debian GNU/Linux 12 (6.1.0-18-amd64)","cpuCount":8,)j"
        R"j("cpuModel":"Intel(R) Core(TM) i7","interfaces":[{"name":"eth0","description":"Porta eth0","ip":"10.0.0.5",)j"
        R"j("prefix":24,"mac":"3C:22:FB:00:00:01","linkMbps":1000,"kind":"ethernet","up":true},)j"
        R"j({"name":"wlan0","description":"Porta wlan0","ip":"192.168.1.5","prefix":24,"kind":"wifi","up":true}],)j"
        R"j("features":["echoMtu"]})j");

    info.model = "ThinkPad X1";
    info.hardwareModel = "x86_64";
    info.cpuTopology = "8 Performance + 8 Efficiency";
    info.interfaces.clear();
    info.load = ProbeLoadCapability{20000, 1024};
    info.peer = true;
    EXPECT_EQ(info.json().text(),
              R"j({"name":"Bancada","version":"1.2.0","os":"Debian GNU/Linux 12 (6.1.0-18-amd64)","cpuCount":8,)j"
              R"j("cpuModel":"Intel(R) Core(TM) i7","model":"ThinkPad X1","hardwareModel":"x86_64",)j"
              R"j("cpuTopology":"8 Performance + 8 Efficiency","interfaces":[],"features":["load","echoMtu","peer"],)j"
              R"j("load":{"maxConnections":20000,"backlog":1024}})j");
    EXPECT_EQ(ProbeHostInfo::features(false, true), (std::vector<std::string>{"echoMtu", "peer"}));
}

TEST(ProbeHostInfo, AnnounceAddress) {
    auto info = sample();
    EXPECT_FALSE(info.announceIP(std::nullopt));
    auto a = nic("eth0", Kind::ethernet, {"10.0.0.5/24"});
    auto b = nic("wlan0", Kind::wifi, {"192.168.1.5/24"});
    b.isPrimary = true;
    info.interfaces = ProbeHostInfo::describe({a, b});
    auto names = [](std::uint32_t index) -> std::optional<std::string> {
        if (index == 2) return std::string("eth0");
        if (index == 9) return std::string("gone0");
        return std::nullopt;
    };
    EXPECT_EQ(info.announceIP(2u, names), "10.0.0.5");
    EXPECT_EQ(info.announceIP(9u, names), "192.168.1.5");  // unknown interface: the primary
    EXPECT_EQ(info.announceIP(0u, names), "192.168.1.5");
    EXPECT_EQ(info.announceIP(std::nullopt, names), "192.168.1.5");
    info.interfaces[1].isPrimary = false;
    EXPECT_EQ(info.announceIP(77u, names), "10.0.0.5");  // no primary: the first
}

TEST(HostInfoProvider, OsTextsAndTopology) {
    using Map = std::map<std::string, std::string>;
    EXPECT_EQ(HostInfoProvider::osTexts(Map{{"NAME", "Debian GNU/Linux"}, {"VERSION_ID", "12"}}, std::string("6.1.0")),
              (std::pair<std::string, std::string>{"Debian GNU/Linux 12 (6.1.0)", "Debian GNU/Linux 12"}));
    EXPECT_EQ(HostInfoProvider::osTexts(Map{{"NAME", "Arch Linux"}}, std::nullopt),
              (std::pair<std::string, std::string>{"Arch Linux", "Arch Linux"}));
    EXPECT_EQ(HostInfoProvider::osTexts(Map{{"PRETTY_NAME", "Mystery OS"}}, std::string("6.8")),
              (std::pair<std::string, std::string>{"Mystery OS (6.8)", "Mystery OS"}));
    EXPECT_EQ(HostInfoProvider::osTexts(Map{}, std::string("")),
              (std::pair<std::string, std::string>{"Linux", "Linux"}));

    using L = HostSystem::CpuLevel;
    EXPECT_EQ(HostInfoProvider::topology({L{8, "Performance"}, L{8, "Efficiency"}}), "8 Performance + 8 Efficiency");
    EXPECT_EQ(HostInfoProvider::topology({L{2, std::nullopt}, L{4, std::nullopt}}), "2 nível 0 + 4 nível 1");
    EXPECT_EQ(HostInfoProvider::topology({L{0, "A"}, L{4, "B"}}), "4 B");
    EXPECT_FALSE(HostInfoProvider::topology({L{8, "Performance"}}));
    EXPECT_FALSE(HostInfoProvider::topology({}));
}

struct ProviderHarness {
    UptimeInstant now = instantFromNanoseconds(1'000'000'000);
    int interfaceReads = 0;
    std::vector<std::function<void()>> background;
    std::vector<ProbeHostInfo::Interface> interfaces =
        ProbeHostInfo::describe({nic("eth0", Kind::ethernet, {"10.0.0.5/24"})});

    HostInfoProvider::Options options() {
        HostInfoProvider::Options o;
        o.fixed = [] {
            HostInfoProvider::Fixed f;
            f.os = "Linux (6.1)";
            f.osShort = "Linux";
            f.cpuModel = "CPU";
            f.cpuCount = 4;
            return f;
        };
        o.computerName = [] { return std::string("Bancada"); };
        o.interfaces = [this] {
            ++interfaceReads;
            return interfaces;
        };
        o.now = [this] { return now; };
        o.runner = [this](std::function<void()> job) { background.push_back(std::move(job)); };
        return o;
    }
};

TEST(HostInfoProvider, SnapshotRereadsOnlyWhenOlderThanAllowed) {
    ProviderHarness h;
    HostInfoProvider provider("1.0.0", h.options());
    auto first = provider.snapshot(std::chrono::seconds(5));
    EXPECT_EQ(h.interfaceReads, 1);
    EXPECT_EQ(first.name, "Bancada");
    EXPECT_EQ(first.version, "1.0.0");
    EXPECT_EQ(first.cpuCount, 4);
    EXPECT_EQ(first.interfaces.size(), 1u);
    h.now += std::chrono::seconds(5);  // exactly the allowed age: still fresh
    provider.snapshot(std::chrono::seconds(5));
    EXPECT_EQ(h.interfaceReads, 1);
    h.now += Duration(1);
    provider.snapshot(std::chrono::seconds(5));
    EXPECT_EQ(h.interfaceReads, 2);
    provider.snapshot(Duration::zero());  // a refresh that is asked for
    EXPECT_EQ(h.interfaceReads, 2);       // same instant: not older than 0
    h.now += Duration(1);
    provider.snapshot(Duration::zero());
    EXPECT_EQ(h.interfaceReads, 3);

    provider.setLoadCapability(ProbeLoadCapability{100, 64});
    provider.setPeerEnabled(true);
    auto info = provider.snapshot();
    EXPECT_EQ(info.load, (ProbeLoadCapability{100, 64}));
    EXPECT_TRUE(info.peer);
}

TEST(HostInfoProvider, CachedSnapshotNeverWaitsAndRefreshesOnceInTheBackground) {
    ProviderHarness h;
    HostInfoProvider provider("1.0.0", h.options());
    auto cold = provider.cachedSnapshot();
    EXPECT_EQ(cold.name, "Bancada");
    EXPECT_TRUE(cold.interfaces.empty());
    EXPECT_EQ(h.background.size(), 1u);
    provider.cachedSnapshot();
    EXPECT_EQ(h.background.size(), 1u);  // one background refresh at a time
    EXPECT_EQ(h.interfaceReads, 0);
    h.background[0]();
    h.background.clear();
    auto warm = provider.cachedSnapshot();
    EXPECT_EQ(warm.interfaces.size(), 1u);
    EXPECT_TRUE(h.background.empty());
    h.now += std::chrono::seconds(6);
    EXPECT_EQ(provider.cachedSnapshot().interfaces.size(), 1u);  // stale, served while refreshing
    EXPECT_EQ(h.background.size(), 1u);
}

TEST(HostInfoProvider, ThisMachinesDescription) {
    HostInfoProvider provider("1.0.0");
    const auto& fixed = provider.fixed();
    EXPECT_FALSE(fixed.os.empty());
    EXPECT_TRUE(fixed.os.starts_with(fixed.osShort));
    EXPECT_GE(fixed.cpuCount, 1);
    EXPECT_FALSE(fixed.cpuModel.empty());
    auto info = provider.snapshot();
    EXPECT_FALSE(info.name.empty());
    for (const auto& i : info.interfaces) EXPECT_NE(i.bsdName, "lo");
    auto cached = provider.cachedSnapshot();
    EXPECT_EQ(cached.name, info.name);
}

TEST(CPUTicks, FromProcStatFields) {
    HostSystem::CpuTimes t{100, 5, 50, 1000, 20, 3, 2, 7};
    EXPECT_EQ(CPUTicks::from(t), (CPUTicks{160, 1180}));
    auto now = CPUTicks::read();
    ASSERT_TRUE(now);
    EXPECT_GT(now->total, now->busy);
}

TEST(CPUMeter, RecentMaximumAndSummary) {
    auto meter = CPUMeter::begin(CPUTicks{100, 1000});
    EXPECT_FALSE(meter.sample(std::nullopt));
    EXPECT_DOUBLE_EQ(*meter.sample(CPUTicks{150, 1100}), 50.0);
    EXPECT_DOUBLE_EQ(*meter.sample(CPUTicks{160, 1200}), 10.0);
    EXPECT_DOUBLE_EQ(*meter.maximum, 50.0);
    EXPECT_DOUBLE_EQ(*meter.sample(CPUTicks{100, 1300}), 10.0);  // busy went back: no new value
    EXPECT_DOUBLE_EQ(*meter.sample(CPUTicks{160, 1200}), 10.0);  // total did not advance
    auto summary = meter.summary(CPUTicks{200, 1400});
    ASSERT_TRUE(summary);
    EXPECT_DOUBLE_EQ(summary->first, 25.0);
    EXPECT_DOUBLE_EQ(summary->second, 50.0);
    auto stale = meter.summary(CPUTicks{100, 1000});  // no advance: the recent value
    ASSERT_TRUE(stale);
    EXPECT_DOUBLE_EQ(stale->first, 10.0);
    EXPECT_FALSE(meter.summary(std::nullopt));
    EXPECT_FALSE(CPUMeter{}.summary(CPUTicks{1, 2}));
    EXPECT_FALSE(CPUMeter::begin(CPUTicks{5, 10}).summary(CPUTicks{5, 10}));

    auto real = CPUMeter::begin();
    EXPECT_TRUE(real.start);
}

}  // namespace
}  // namespace kestrava
