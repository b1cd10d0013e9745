#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <net/if.h>
#include <thread>

#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Map/PathMapper/PathMapper.hpp"
#include "Support/NetworkNamespace.hpp"
#include "Support/TempFolder.hpp"
#include "Support/ThreadCapabilities.hpp"

using namespace std::chrono_literals;

namespace kestrava::testing {
namespace {

const IPv4Address pcAddress(10, 1, 0, 2), routerAddress(10, 1, 0, 1), nearAddress(10, 1, 0, 3), farAddress(10, 2, 0, 2);

// "pc" 10.1.0.2/24 behind a router (10.1.0.1, 10.2.0.1) to 10.2.0.0/24; a
// probe beside the pc at 10.1.0.3 (on the router's side of the cable) and
// one beyond the router at 10.2.0.2.
class PathMapperNamespaceTest : public ServerFixture {
protected:
    void SetUp() override {
        const std::string why = testnet::unavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        ServerFixture::SetUp();
        pc = spaces.add("pc");
        router = spaces.add("router");
        far = spaces.add("far");
        testnet::Namespaces::link(pc, "pc0", "10.1.0.2/24", router, "r0", "10.1.0.1/24");
        testnet::Namespaces::link(router, "r1", "10.2.0.1/24", far, "f0", "10.2.0.2/24");
        testnet::must({"ip", "-n", router, "addr", "add", "10.1.0.3/24", "dev", "r0"});
        testnet::must({"ip", "-n", pc, "route", "add", "default", "via", "10.1.0.1"});
        testnet::must({"ip", "-n", far, "route", "add", "default", "via", "10.2.0.1"});
        testnet::setSysctl(router, "net/ipv4/ip_forward", "1");
        testnet::Namespaces::allowPing(pc);
        nearProbe = startProbe(router, nearAddress);
        farProbe = startProbe(far, farAddress);
        testnet::InNamespace in(pc);
        context.interfaceName = "pc0";
        context.interfaceIndex = ::if_nametoindex("pc0");
        context.displayName = "pc0";
        context.kind = InterfaceKind::ethernet;
        context.subnet = IPv4Subnet(pcAddress, 24);
        context.gateway = routerAddress;
        context.linkSpeedBitsPerSecond = 10'000'000'000;
        environment.log = [this](std::string_view line) {
            std::lock_guard lock(logMutex);
            logLines.emplace_back(line);
        };
        environment.computerName = [] { return std::string("estacao-teste"); };
        quick.pings = 5;
        quick.pingWait = 500ms;
        quick.pingPause = 5ms;
        quick.echoes = 10;
        quick.echoPause = 5ms;
        quick.sweepRounds = 15;
    }
    void TearDown() override {
        if (nearProbe) nearProbe->stop();
        if (farProbe) farProbe->stop();
        ServerFixture::TearDown();
    }

    std::unique_ptr<ProbeServer> startProbe(const std::string& ns, IPv4Address address) {
        testnet::InNamespace in(ns);
        auto c = configuration();
        c.bindAddress = address;
        auto probe = std::make_unique<ProbeServer>(std::move(c), logger);
        probe->start();
        return probe;
    }

    PathMap mapFromPC(IPv4Address probe, std::uint16_t port, std::stop_token stop = {}) {
        testnet::InNamespace in(pc);
        return PathMapper::map(probe, port, context, environment, std::nullopt, std::move(stop), quick);
    }

    // Rules on what reaches the router's namespace, where the near probe lives.
    void drop(const std::string& rules) {
        testnet::Namespaces::nft(
            router, "table inet kvmap {\n chain input {\n  type filter hook input priority 0;\n" + rules + "\n }\n}\n",
            (scratch.path() / "rules.nft").string());
    }
    std::string probeEchoes() const {
        return "ip daddr " + nearAddress.description() + " udp dport " + std::to_string(nearProbe->port());
    }

    static std::vector<std::string> titles(const PathMap& map) {
        std::vector<std::string> out;
        for (const auto& n : map.nodes) out.push_back(n.title);
        return out;
    }

    testnet::Namespaces spaces;
    std::string pc, router, far;
    std::unique_ptr<ProbeServer> nearProbe, farProbe;
    NetworkContext context;
    PathMapEnvironment environment;
    PathMapper::Timing quick;
    std::mutex logMutex;
    std::vector<std::string> logLines;
    TempFolder scratch;
};

TEST_F(PathMapperNamespaceTest, ANearProbeGetsBothLatenciesACableAndAWiredEstimate) {
    const PathMap map = mapFromPC(nearAddress, nearProbe->port());
    EXPECT_EQ(titles(map).front(), "Este computador");
    EXPECT_EQ(titles(map).back(), "PC do Probe");
    EXPECT_EQ(map.nodes.front().name, "estacao-teste");
    ASSERT_FALSE(map.segments.empty());
    EXPECT_EQ(map.segments.back().medium, PathMap::Medium::cable);
    ASSERT_TRUE(map.toGateway);
    EXPECT_EQ(map.toGateway->sent, 5);
    EXPECT_GE(map.toGateway->received, 4);
    ASSERT_TRUE(map.toProbe);
    EXPECT_EQ(map.toProbe->sent, 10);
    EXPECT_GE(map.toProbe->received, 9);
    ASSERT_TRUE(map.wired);
    EXPECT_GE(map.wired->samples, 4 * 12);
}

TEST_F(PathMapperNamespaceTest, AFarProbeShowsTheRouterAndTheOtherNetworkWithoutASweep) {
    const auto echoesBefore = farProbe->status().echoesAnswered;
    const PathMap map = mapFromPC(farAddress, farProbe->port());
    const auto t = titles(map);
    EXPECT_NE(std::find(t.begin(), t.end(), "Roteador"), t.end());
    ASSERT_TRUE(map.toGateway);
    ASSERT_TRUE(map.toProbe);
    EXPECT_FALSE(map.wired);
    EXPECT_LE(farProbe->status().echoesAnswered, echoesBefore + 10) << "no sweep";
    bool other = false;
    for (const auto& f : map.findings) other = other || f.starts_with("O Probe está em outra rede");
    EXPECT_TRUE(other);
    const auto hops = [&] {
        testnet::InNamespace in(pc);
        return PathMapper::trace(farAddress, context.interfaceIndex, quick);
    }();
    ASSERT_EQ(hops.size(), 2u);
    EXPECT_EQ(hops[0].address, routerAddress);
    EXPECT_EQ(hops[1].address, farAddress);
}

TEST_F(PathMapperNamespaceTest, WithoutPingRightsTheMapHasNoRouterLatencyAndTheLogNamesTheSetting) {
    testnet::setSysctl(pc, "net/ipv4/ping_group_range", "1 0");
    std::vector<std::string> phases;
    environment.progress = [&](std::string_view text) { phases.emplace_back(text); };
    // Nor a raw ICMP socket, which root would open instead.
    const PathMap map = [&] {
        testnet::WithoutCapability noRaw(CAP_NET_RAW);
        return mapFromPC(farAddress, farProbe->port());
    }();
    EXPECT_FALSE(map.toGateway);
    EXPECT_TRUE(map.toProbe);
    // On screen: what was not measured, why, and the setting that allows it.
    const auto said = [&](std::string_view part) {
        return std::any_of(map.findings.begin(), map.findings.end(),
                           [&](const std::string& f) { return f.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(said("A rota e a latência até o roteador não foram medidas")) << ::testing::PrintToString(map.findings);
    EXPECT_TRUE(said("sudo sysctl -w net.ipv4.ping_group_range="));
    // No router count from a trace that never ran.
    EXPECT_FALSE(said("passa por um roteador"));
    EXPECT_TRUE(said("não se sabe por quantos roteadores"));
    // The stretch beyond the router is drawn as deduced.
    ASSERT_FALSE(map.segments.empty());
    EXPECT_TRUE(map.segments.back().inferred);
    ASSERT_TRUE(map.segments.back().note);
    EXPECT_TRUE(map.segments.back().note->starts_with("Rota não medida"));
    const auto router =
        std::find_if(map.nodes.begin(), map.nodes.end(), [](const PathMap::Node& n) { return n.title == "Roteador"; });
    ASSERT_NE(router, map.nodes.end());
    EXPECT_TRUE(std::any_of(router->details.begin(), router->details.end(), [](const PathMap::Detail& d) {
        return d.label == "Ping (ICMP)" && d.value.starts_with("não medido");
    }));
    std::lock_guard lock(logMutex);
    ASSERT_FALSE(logLines.empty());
    EXPECT_NE(logLines.front().find("net.ipv4.ping_group_range"), std::string::npos) << logLines.front();
    // The phase names only what runs: ten echoes of 0.3 s and 5 ms.
    ASSERT_GE(phases.size(), 2u);
    EXPECT_EQ(phases[1], "Mapeando: ecos ao Probe (até 4 s)…");
}

TEST_F(PathMapperNamespaceTest, OnWiFiTheLinkAndTheRouterNamesAreAskedForAndNoSweepRuns) {
    context.kind = InterfaceKind::wifi;
    std::atomic<int> wifiCalls{0}, nameCalls{0}, macCalls{0};
    environment.wifiLink = [&] {
        ++wifiCalls;
        return std::optional(PathWiFiLink{"Rede", "02:00:00:00:00:01", -50, std::nullopt, 600, 36, "5 GHz", 80,
                                          std::nullopt, std::nullopt, std::nullopt, Quality::good});
    };
    environment.deviceName = [&](IPv4Address address) {
        ++nameCalls;
        EXPECT_EQ(address, routerAddress);
        return std::optional<std::string>("gateway.lan");
    };
    environment.macAddress = [&](IPv4Address address, const NetworkContext&) {
        ++macCalls;
        EXPECT_EQ(address, routerAddress);
        return std::optional<MACAddress>();
    };
    const auto echoesBefore = nearProbe->status().echoesAnswered;
    const PathMap map = mapFromPC(nearAddress, nearProbe->port());
    EXPECT_EQ(wifiCalls.load(), 1);
    EXPECT_EQ(nameCalls.load(), 1);
    EXPECT_EQ(macCalls.load(), 1);
    EXPECT_FALSE(map.wired);
    EXPECT_LE(nearProbe->status().echoesAnswered, echoesBefore + 10) << "no sweep";
    ASSERT_GE(map.segments.size(), 1u);
    EXPECT_EQ(map.segments.front().medium, PathMap::Medium::wifi);
    EXPECT_EQ(map.nodes.at(1).name, "gateway.lan");
}

// The router that refuses the way is named, not "this interface".
TEST_F(PathMapperNamespaceTest, AProbeARouterRejectsNamesThatRouter) {
    testnet::must({"ip", "-n", router, "route", "add", "unreachable", "10.3.0.0/24"});
    try {
        (void)mapFromPC(IPv4Address(10, 3, 0, 2), 47474);
        ADD_FAILURE() << "mapped an address the router rejects";
    } catch (const std::exception& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("o roteador 10.1.0.1 respondeu que não há caminho"), std::string::npos) << text;
        EXPECT_EQ(text.find("por esta interface"), std::string::npos) << text;
    }
}

// Each phase is told as it starts, with the longest it can take.
TEST_F(PathMapperNamespaceTest, EveryPhaseIsToldWithItsLongestWait) {
    std::vector<std::string> phases;
    environment.progress = [&](std::string_view text) { phases.emplace_back(text); };
    (void)mapFromPC(nearAddress, nearProbe->port());
    ASSERT_EQ(phases.size(), 3u) << ::testing::PrintToString(phases);
    EXPECT_EQ(phases[0], "Mapeando: lendo a descrição do Probe…");
    // Ten echoes of 0.3 s and 5 ms outlast five pings of 0.5 s and 5 ms.
    EXPECT_EQ(phases[1], "Mapeando: pings ao roteador e ecos ao Probe (até 4 s)…");
    // Fifteen rounds of six waits of 0.3 s and 1.5 ms: 27.1 s, well inside the budget.
    EXPECT_EQ(phases[2], "Mapeando: pacotes de vários tamanhos, para estimar os switches (até 28 s)…");
}

// The probe stops answering after three rounds of the sweep (a quota drops
// what follows). At the full pace the sweep would wait out 342 more packets,
// 0.3 s each; the mapping ends within the minute the screen promises and
// says what it cut.
TEST_F(PathMapperNamespaceTest, AProbeThatStopsAnsweringMidSweepEndsTheMappingWithinItsPromise) {
    if (testnet::run({"nft", "--version"}) != 0) GTEST_SKIP() << "nft (nftables) is missing";
    // The thirty echoes and three rounds are some 17,000 bytes; the fourth
    // round passes 19,000.
    drop(probeEchoes() + " quota over 19000 bytes drop");
    const PathMapTiming full;
    std::vector<std::string> phases;
    environment.progress = [&](std::string_view text) { phases.emplace_back(text); };
    const auto started = UptimeClock::now();
    const PathMap map = [&] {
        testnet::InNamespace in(pc);
        return PathMapper::map(nearAddress, nearProbe->port(), context, environment, std::nullopt, {}, full);
    }();
    const auto took = UptimeClock::now() - started;
    // The promise and a margin a sanitizer build keeps.
    EXPECT_LT(took, full.budget + 10s) << secondsOf(took) << " s";
    ASSERT_TRUE(map.toProbe);
    EXPECT_EQ(map.toProbe->received, 30);
    EXPECT_FALSE(map.wired) << "three answers a size make no estimate";
    const auto cut = std::find_if(map.findings.begin(), map.findings.end(), [](const std::string& f) {
        return f.starts_with("A varredura de tamanhos de pacote parou antes do fim");
    });
    ASSERT_NE(cut, map.findings.end()) << ::testing::PrintToString(map.findings);
    EXPECT_NE(cut->find("18 pacotes seguidos ficaram sem resposta"), std::string::npos) << *cut;
    EXPECT_NE(cut->find("das 360 previstas"), std::string::npos) << *cut;
    // The sweep's phase names its bound: what is left of the minute.
    ASSERT_EQ(phases.size(), 3u);
    const std::string head = "Mapeando: pacotes de vários tamanhos, para estimar os switches (até ";
    ASSERT_TRUE(phases[2].starts_with(head)) << phases[2];
    const int bound = std::stoi(phases[2].substr(head.size()));
    EXPECT_GT(bound, 30);
    EXPECT_LE(bound, 60);
}

// A router that ignores pings and a lossy probe: the sweep gets what is left
// of the budget and stops there, saying so. The largest packets are spared:
// losing three of them in a row is the sweep's other, earlier stop.
TEST_F(PathMapperNamespaceTest, ASlowMappingStopsItsSweepAtTheBudget) {
    if (testnet::run({"nft", "--version"}) != 0) GTEST_SKIP() << "nft (nftables) is missing";
    drop("ip daddr " + routerAddress.description() + " icmp type echo-request drop\n" + probeEchoes() +
         " ip length < 1400 numgen random mod 10 < 4 drop");
    quick.sweepRounds = 60;
    quick.budget = 6s;
    const auto started = UptimeClock::now();
    const PathMap map = mapFromPC(nearAddress, nearProbe->port());
    const auto took = UptimeClock::now() - started;
    EXPECT_LT(took, quick.budget + 5s) << secondsOf(took) << " s";
    EXPECT_FALSE(map.toGateway);
    ASSERT_TRUE(map.toProbe);
    const bool said = std::any_of(map.findings.begin(), map.findings.end(), [](const std::string& f) {
        return f.find("o mapa chegou ao seu limite de tempo") != std::string::npos;
    });
    EXPECT_TRUE(said) << ::testing::PrintToString(map.findings);
    if (map.wired) EXPECT_FALSE(map.wired->confident);
}

// A path that loses most packets of every size (three in five of the small
// ones here, and every large one): its sweep stops at the third round, and
// the map blames the path, not the size of the packets.
TEST_F(PathMapperNamespaceTest, ASweepOnAPathThatLosesEverySizeBlamesThePath) {
    if (testnet::run({"nft", "--version"}) != 0) GTEST_SKIP() << "nft (nftables) is missing";
    drop(probeEchoes() + " ip length > 1400 drop\n" + probeEchoes() + " numgen inc mod 5 < 3 drop");
    const PathMap map = mapFromPC(nearAddress, nearProbe->port());
    ASSERT_TRUE(map.toProbe);
    EXPECT_EQ(map.toProbe->received, 4);
    EXPECT_FALSE(map.wired);
    const auto cut = std::find_if(map.findings.begin(), map.findings.end(), [](const std::string& f) {
        return f.starts_with("A varredura de tamanhos de pacote parou na terceira rodada");
    });
    ASSERT_NE(cut, map.findings.end()) << ::testing::PrintToString(map.findings);
    EXPECT_EQ(cut->find("pacotes grandes"), std::string::npos) << *cut;
    EXPECT_NE(cut->find("dos menores só voltaram 6 de 15 (o caminho perdeu os pacotes, não só os grandes)"),
              std::string::npos)
        << *cut;
}

// The router's answer to the first hop is lost: the trace's first hop is
// that router, drawn once, and the diagram and the sentence count the same
// routers.
TEST_F(PathMapperNamespaceTest, ALostFirstHopIsTheRouterAndTheRoutersAreCountedOnce) {
    if (testnet::run({"nft", "--version"}) != 0) GTEST_SKIP() << "nft (nftables) is missing";
    testnet::Namespaces::nft(router,
                             "table inet kvhops {\n chain output {\n  type filter hook output priority 0;\n"
                             "  icmp type time-exceeded drop\n }\n}\n",
                             (scratch.path() / "hops.nft").string());
    const PathMap map = mapFromPC(farAddress, farProbe->port());
    EXPECT_EQ(titles(map), (std::vector<std::string>{"Este computador", "Roteador", "PC do Probe"}));
    const auto other = std::find_if(map.findings.begin(), map.findings.end(),
                                    [](const std::string& f) { return f.starts_with("O Probe está em outra rede"); });
    ASSERT_NE(other, map.findings.end()) << ::testing::PrintToString(map.findings);
    EXPECT_EQ(*other, "O Probe está em outra rede: o caminho passa por um roteador, que também entra na medida.");
}

TEST_F(PathMapperNamespaceTest, AStoppedFarMapThrowsSoon) {
    std::stop_source stop;
    quick = PathMapper::Timing{};  // the full pace: 30 pings, a trace
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    const auto started = UptimeClock::now();
    EXPECT_THROW((void)mapFromPC(farAddress, farProbe->port(), stop.get_token()), ProbeCancelled);
    stopper.join();
    EXPECT_LT(UptimeClock::now() - started, 3s);
}

}  // namespace
}  // namespace kestrava::testing
