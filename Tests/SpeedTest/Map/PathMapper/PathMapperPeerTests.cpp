#include <gtest/gtest.h>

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
