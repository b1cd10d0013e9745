#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapBuilder.hpp"
#include "SpeedTest/Map/PathMapper/PathMapper.hpp"
#include "SpeedTest/Probe/Origin/OriginFixture.hpp"

namespace kestrava::testing {
namespace {

class PathMapperPeerTest : public OriginFixture {};

TEST_F(PathMapperPeerTest, MapsFromTheOriginWithThirtyRelayedEchoesAndClosesItsLink) {
    const PathMap map = PathMapper::mapPeer(originAddress, port, targetAddress, targetPort, std::nullopt);
    ASSERT_GE(map.nodes.size(), 2u);
    EXPECT_EQ(map.nodes.front().title, "Probe de origem");
    EXPECT_EQ(map.nodes.back().kind, PathMap::NodeKind::probe);
    EXPECT_EQ(map.nodes.back().address, targetAddress.description());
    ASSERT_TRUE(map.toProbe);
    EXPECT_EQ(map.toProbe->sent, 30);
    EXPECT_EQ(map.toProbe->received, 30);
    EXPECT_FALSE(map.toGateway);
    bool echoRow = false;
    for (const auto& s : map.segments)
        for (const auto& d : s.details) echoRow = echoRow || d.label == "Origem → destino (eco)";
    EXPECT_TRUE(echoRow);
    EXPECT_TRUE(eventually([&] { return server->status().sessions == 0; })) << server->status().sessions;
}

// The origin's echoes go by UDP and its control session to the target
// carries nothing else: a map that outlasts the target's idle time (2 s here,
// a minute by default) still gets every echo and its whole sweep.
TEST_F(PathMapperPeerTest, APeerMapLongerThanTheTargetsIdleTimeKeepsItsLink) {
    target->stop();
    startTarget(2.0);
    PathMapper::Timing slow;
    slow.echoPause = std::chrono::milliseconds(120);  // thirty echoes: 3.6 s at least
    slow.sweepRounds = 20;
    const auto started = UptimeClock::now();
    const PathMap map = PathMapper::mapPeer(originAddress, port, targetAddress, targetPort, std::nullopt, {}, slow);
    const auto took = UptimeClock::now() - started;
    EXPECT_EQ(logText().find("ociosa"), std::string::npos) << "the target ended the session as idle";
    ASSERT_TRUE(map.toProbe);
    EXPECT_EQ(map.toProbe->sent, 30);
    EXPECT_EQ(map.toProbe->received, 30);
    ASSERT_TRUE(map.wired);
    EXPECT_EQ(map.wired->samples, 20 * 6);
    for (const auto& f : map.findings) EXPECT_EQ(f.find("varredura"), std::string::npos) << f;
    EXPECT_GT(took, std::chrono::seconds(3)) << "the map did not outlast the idle time";
}

// A sweep whose relay goes (here the target stops as the sweep begins) is
// said to have stopped, and its echoes are not counted as lost.
TEST_F(PathMapperPeerTest, ASweepCutByTheRelaysEndIsSaidSo) {
    PathMapper::Timing quick;
    quick.echoes = 5;
    std::atomic<bool> stopped = false;
    const auto progress = [&](std::string_view phase) {
        if (phase.find("pacotes de vários tamanhos") == std::string_view::npos) return;
        target->stop();
        stopped = true;
    };
    const auto started = UptimeClock::now();
    const PathMap map =
        PathMapper::mapPeer(originAddress, port, targetAddress, targetPort, std::nullopt, {}, quick, progress);
    ASSERT_TRUE(stopped) << "no sweep ran";
    EXPECT_LT(UptimeClock::now() - started, quick.budget);
    EXPECT_FALSE(map.wired && map.wired->confident);
    const auto cut = std::find_if(map.findings.begin(), map.findings.end(), [](const std::string& f) {
        return f.find("a conexão do teste entre Probes caiu") != std::string::npos;
    });
    EXPECT_NE(cut, map.findings.end()) << ::testing::PrintToString(map.findings);
}

// The origin goes away during the echoes, before any is answered or after a
// few: nothing is mapped from a series the relay cut, neither an empty map
// nor a partial series shown as whole; the mapping fails as a closed
// connection, soon (one echo's wait at most after the relay went).
TEST_F(PathMapperPeerTest, AnOriginGoneDuringTheEchoesFailsAsAClosedConnection) {
    for (const int answeredFirst : {0, 3}) {
        SCOPED_TRACE(std::to_string(answeredFirst) + " echoes answered first");
        if (!server) {
            auto origin = configuration();
            origin.peerOrigin = std::make_shared<NativePeerOrigin>();
            startServer(origin);
        }
        PathMapper::Timing slow;
        slow.echoPause = std::chrono::milliseconds(100);  // thirty echoes: 3 s at least
        std::atomic<bool> echoing = false;
        const auto progress = [&](std::string_view phase) {
            if (phase.find("ecos da origem ao destino") == std::string_view::npos) return;
            echoing = true;
            if (answeredFirst == 0) server->stop();
        };
        const auto echoesBefore = target->status().echoesAnswered;
        std::jthread cutter([&](std::stop_token stop) {
            if (answeredFirst == 0) return;
            while (!stop.stop_requested() && target->status().echoesAnswered < echoesBefore + answeredFirst)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!stop.stop_requested()) server->stop();
        });
        const auto started = UptimeClock::now();
        try {
            const PathMap map =
                PathMapper::mapPeer(originAddress, port, targetAddress, targetPort, std::nullopt, {}, slow, progress);
            ADD_FAILURE() << "a map came back: " << map.summaryLine() << ", "
                          << (map.toProbe ? std::to_string(map.toProbe->received) + " of " +
                                                std::to_string(map.toProbe->sent) + " echoes"
                                          : std::string("no echo row"))
                          << ", " << ::testing::PrintToString(map.findings);
        } catch (const ProbeFailure& failure) {
            EXPECT_EQ(failure.kind(), ProbeFailure::Kind::closed) << failure.what();
        }
        cutter.request_stop();
        cutter.join();
        EXPECT_TRUE(echoing);
        // A bound only a series that went on after the relay can break.
        EXPECT_LT(UptimeClock::now() - started, std::chrono::seconds(20));
        server.reset();
    }
}

// A relayed sweep with no time left stops before its first echo.
TEST_F(PathMapperPeerTest, ARelayedSweepStopsAtItsDeadline) {
    auto peer = openGreetedPeer();
    std::optional<PathMapper::SweepCut> cut;
    const auto samples = PathMapper::peerSizeSweep(*peer.control, {}, PathMapper::Timing{}, UptimeClock::now(), &cut);
    EXPECT_TRUE(samples.empty());
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->reason, PathMapper::SweepCut::Reason::timeLimit);
    EXPECT_EQ(cut->answered, 0);
    peer.control->close();
}

// Either form of the ready reply's interface gives the welcome's names; the
// adapter, not the system name, is what the adapter rule reads.
TEST(PathMapperOrigin, TheOriginInterfaceKeepsTheWelcomeNamesAndTheAdapterRuleReadsTheAdapter) {
    using Interface = speedresult::ProbeInfo::NetworkInterface;
    Interface listed;
    listed.name = "lan10g";
    listed.adapter = "Intel I225-V";
    listed.ip = "192.168.1.30";
    Interface swapped = listed, current = listed, elsewhere;
    swapped.name = listed.adapter;
    swapped.adapter = listed.name;
    swapped.kind = Interface::Kind::ethernet;
    swapped.linkMbps = 1000;
    current.kind = swapped.kind;
    current.linkMbps = 1000;
    elsewhere.ip = "10.0.0.9";
    for (const Interface& local : {swapped, current}) {
        const Interface chosen = PathMapper::originInterface({elsewhere, listed}, local);
        EXPECT_EQ(chosen.name, "lan10g");
        EXPECT_EQ(chosen.adapter, "Intel I225-V");
        EXPECT_EQ(chosen.linkMbps, 1000);
        speedresult::ProbeInfo origin;
        origin.interfaces = {chosen};
        PathMapInputs in;
        in.context = PathMapper::originContext(origin);
        in.probeAddress = IPv4Address(192, 168, 1, 40);
        in.fromOrigin = true;
        const PathMap map = PathMapBuilder::build(in, {});
        EXPECT_EQ(map.nodes.front().details.front().value, "Intel I225-V (lan10g)");
        bool adapterRule = false;
        for (const auto& f : map.findings)
            adapterRule = adapterRule || f == "O adaptador da origem é de 2,5 Gbps, mas ligou a 1 Gbps: o aparelho na "
                                              "outra ponta do cabo limita.";
        EXPECT_TRUE(adapterRule) << ::testing::PrintToString(map.findings);
    }
    // Without an address to match, the ready reply stands as it came.
    Interface bare;
    bare.name = "o1";
    EXPECT_EQ(PathMapper::originInterface({listed}, bare), bare);
}

TEST_F(PathMapperPeerTest, ATargetWithoutAddressFailsBeforeAnythingIsSent) {
    auto peer = openGreetedPeer();
    speedresult::ProbeInfo origin, target;
    try {
        (void)PathMapper::mapPeer(*peer.control, origin, target, targetPort);
        ADD_FAILURE() << "mapped a target without an address";
    } catch (const ProbeFailure& failure) {
        EXPECT_EQ(failure.kind(), ProbeFailure::Kind::noResponse);
        EXPECT_EQ(failure.text(), "endereço do destino");
    }
    // The link is as it was: an echo still comes back.
    EXPECT_TRUE(PathMapper::peerEcho(*peer.control, 3, 64));
    peer.control->close();
}

TEST_F(PathMapperPeerTest, AnOriginWithoutInterfacesStandsAsRedeAndOnWiFiSkipsTheSweep) {
    speedresult::ProbeInfo bare;
    const NetworkContext c = PathMapper::originContext(bare);
    EXPECT_EQ(c.interfaceName, "rede");
    EXPECT_EQ(c.displayName, "rede");
    EXPECT_EQ(c.interfaceIndex, 0u);
    EXPECT_EQ(c.kind, InterfaceKind::other);
    EXPECT_FALSE(c.subnet || c.gateway || c.macAddress || c.linkSpeedBitsPerSecond);

    speedresult::ProbeInfo::NetworkInterface i;
    i.name = "wlan0";
    i.ip = "127.0.0.1";
    i.kind = speedresult::ProbeInfo::NetworkInterface::Kind::wifi;
    i.linkMbps = 1e300;  // beyond the 64-bit count
    i.mac = "aa-bb-cc-dd-ee-ff";
    speedresult::ProbeInfo wifiOrigin;
    wifiOrigin.interfaces = {i};
    const NetworkContext w = PathMapper::originContext(wifiOrigin);
    EXPECT_EQ(w.displayName, "wlan0");
    EXPECT_EQ(w.kind, InterfaceKind::wifi);
    ASSERT_TRUE(w.subnet);
    EXPECT_EQ(w.subnet->netmask, IPv4Address(255, 255, 255, 0));
    EXPECT_FALSE(w.linkSpeedBitsPerSecond);
    EXPECT_EQ(w.macAddress, MACAddress::parse("AA:BB:CC:DD:EE:FF"));

    auto peer = openGreetedPeer();
    speedresult::ProbeInfo target;
    target.address = targetAddress;
    target.features = {"echoMtu"};
    const auto echoesBefore = this->target->status().echoesAnswered;
    PathMapper::Timing quick;
    quick.echoes = 5;
    const PathMap map = PathMapper::mapPeer(*peer.control, wifiOrigin, target, targetPort, {}, quick);
    EXPECT_FALSE(map.wired);
    ASSERT_TRUE(map.toProbe);
    EXPECT_EQ(map.toProbe->sent, 5);
    EXPECT_TRUE(eventually([&] { return this->target->status().echoesAnswered >= echoesBefore + 5; }));
    EXPECT_LE(this->target->status().echoesAnswered, echoesBefore + 5) << "no sweep traffic";
    peer.control->close();
}

}  // namespace
}  // namespace kestrava::testing
