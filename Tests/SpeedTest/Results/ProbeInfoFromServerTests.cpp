#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/ProbeTestClient.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

using namespace kestrava;
using Probe = SpeedTestResult::ProbeInfo;
using Iface = Probe::NetworkInterface;

TEST(ProbeInfoFromServer, TheInfoAgentOfARunningProbeDecodes) {
    ProbeServer::Configuration configuration;
    configuration.services = standardServices();
    configuration.port = 0;
    configuration.bindAddress = IPv4Address(127, 0, 0, 1);
    configuration.version = "7.3.1";
    ProbeServer server(configuration);
    server.start();
    struct StopAtEnd {
        ProbeServer& s;
        ~StopAtEnd() { s.stop(); }
    } stopAtEnd{server};

    kestrava::testing::ControlClient connection(server.port());
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send({{"type", "info"}}));
    const auto reply = connection.read();
    ASSERT_TRUE(reply);
    ASSERT_EQ((*reply)["type"], "info") << reply->dump();
    const Probe probe = (*reply)["agent"].get<Probe>();
    const ProbeHostInfo host = server.hostInfo();

    EXPECT_EQ(probe.name, host.name);
    EXPECT_EQ(probe.version, "7.3.1");
    EXPECT_EQ(probe.os, host.os);
    EXPECT_FALSE(probe.os->empty());
    EXPECT_EQ(probe.cpuCount, static_cast<int>(std::thread::hardware_concurrency()));
    EXPECT_EQ(probe.cpuModel, host.cpuModel);
    // The server writes no address, port or platform: the client fills the first two.
    EXPECT_FALSE(probe.address);
    EXPECT_FALSE(probe.port);
    EXPECT_FALSE(probe.platform);
    EXPECT_EQ(probe.features, ProbeHostInfo::features(host.load.has_value(), host.peer));
    EXPECT_TRUE(probe.supportsLargeEcho());
    EXPECT_EQ(probe.supportsLoad(), host.load.has_value());
    if (host.load) {
        EXPECT_EQ(probe.load, (Probe::LoadCapability{host.load->maxConnections, host.load->backlog}));
    }

    ASSERT_EQ(probe.interfaces.size(), host.interfaces.size());
    for (std::size_t i = 0; i < host.interfaces.size(); ++i) {
        SCOPED_TRACE(host.interfaces[i].bsdName);
        const Iface& got = probe.interfaces[i];
        const auto& want = host.interfaces[i];
        EXPECT_EQ(got.name, want.bsdName);
        EXPECT_EQ(got.adapter, want.displayName);
        EXPECT_EQ(got.ip, want.ip.description());
        EXPECT_EQ(got.ipv4(), want.ip);
        EXPECT_EQ(got.prefix, want.prefix);
        EXPECT_EQ(got.mac, want.mac);
        EXPECT_EQ(got.up, want.up);
        EXPECT_EQ(got.kind, want.kind == ProbeHostInfo::Interface::Kind::wifi       ? Iface::Kind::wifi
                            : want.kind == ProbeHostInfo::Interface::Kind::ethernet ? Iface::Kind::ethernet
                                                                                    : Iface::Kind::other);
        ASSERT_EQ(got.linkMbps.has_value(), want.linkMbps.has_value());
        if (want.linkMbps) {
            EXPECT_NEAR(*got.linkMbps, *want.linkMbps, 0.05);  // written with one decimal
        }
    }
    // Encoded back with the same keys, it decodes to the same value.
    EXPECT_EQ(nlohmann::json(probe).get<Probe>(), probe);
}
