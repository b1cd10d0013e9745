#include <gtest/gtest.h>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Results/Records.hpp"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

R::NetworkLatency latency(R::NetworkLatency::PhaseStats idle, R::NetworkLatency::PhaseStats down,
                          R::NetworkLatency::PhaseStats up) {
    return R::NetworkLatency{IPv4Address(192, 168, 0, 20), idle, down, up};
}

}  // namespace

TEST(SpeedTestResultFigures, LoadedLatencySource) {
    R r = minimalRecord();
    EXPECT_EQ(r.loadedLatencySource(), R::LoadedLatencySource::http);
    r.networkLatency = latency(phase(10, 10, 1.0), phase(10, 10, 3.0), phase(10, 10, 4.0));
    r.echo = latency(phase(10, 4, 0.5), phase(10, 10, 2.0), phase(10, 10, 2.5));
    EXPECT_EQ(r.loadedLatencySource(), R::LoadedLatencySource::icmp);  // echo idle has 4 replies
    EXPECT_EQ(r.phaseLatency(), r.networkLatency);
    r.echo->idle.received = 5;
    EXPECT_EQ(r.loadedLatencySource(), R::LoadedLatencySource::udpEcho);
    EXPECT_EQ(r.phaseLatency(), r.echo);
    r.echo->idle.meanMs.reset();
    EXPECT_EQ(r.loadedLatencySource(), R::LoadedLatencySource::icmp);

    R internet = minimalRecord(2, SpeedTestKind::internet);
    internet.echo = latency(phase(10, 10, 0.5), phase(10, 10, 2.0), phase(10, 10, 2.5));
    EXPECT_EQ(internet.loadedLatencySource(), R::LoadedLatencySource::http);
}

TEST(SpeedTestResultFigures, UsablePhasesDriveTheIncrease) {
    R r = minimalRecord();
    r.echo = latency(phase(10, 10, 1.0), phase(10, 3, 9.0), phase(10, 10, 4.5));
    r.download = transfer(900, 1, 4);
    r.download->loadedLatencyMs = 50;
    EXPECT_EQ(r.loadedLatencySource(), R::LoadedLatencySource::udpEcho);
    EXPECT_FALSE(r.downloadLoadedLatencyMs());  // no fall-back to the transfer
    EXPECT_EQ(r.uploadLoadedLatencyMs(), 4.5);
    EXPECT_EQ(r.worstLoadedDirection(), SpeedDirection::upload);
    EXPECT_DOUBLE_EQ(*r.loadedLatencyIncreaseMs(), 3.5);
    EXPECT_EQ(r.bufferbloat(), BufferbloatGrade(BufferbloatGrade::aPlus));

    r.echo->upload.meanMs = 0.2;  // below the idle baseline
    EXPECT_EQ(r.loadedLatencyIncreaseMs(), 0.0);
    EXPECT_EQ(r.bufferbloat()->rawValue(), "A+");

    r.echo->download = phase(10, 10, 0.2);
    EXPECT_EQ(r.worstLoadedDirection(), SpeedDirection::download);  // ties go to download
}

TEST(SpeedTestResultFigures, HttpSource) {
    R r = minimalRecord(1, SpeedTestKind::internet);
    EXPECT_FALSE(r.idleBaselineMs());
    EXPECT_FALSE(r.loadedLatencyIncreaseMs());
    EXPECT_FALSE(r.bufferbloat());
    EXPECT_FALSE(r.worstLoadedDirection());
    r.idle = R::IdleLatency{12, std::nullopt, std::nullopt, 10, std::nullopt};
    EXPECT_EQ(r.idleBaselineMs(), 12);
    r.idle->meanMs = 14;
    EXPECT_EQ(r.idleBaselineMs(), 14);
    r.download = transfer(300, 1, 8);
    r.download->loadedLatencyMs = 80;
    r.download->loadedLatencyMeanMs = 95;
    r.upload = transfer(100, 1, 8);
    r.upload->loadedLatencyMeanMs = 260;
    EXPECT_EQ(r.downloadLoadedLatencyMs(), 80);                    // the phase's own figure
    EXPECT_EQ(r.loadedLatencyMeans(), (R::LoadedMeans{95, 260}));  // the mean of its samples
    EXPECT_DOUBLE_EQ(*r.loadedLatencyIncreaseMs(), 246);
    EXPECT_EQ(r.bufferbloat(), BufferbloatGrade(BufferbloatGrade::d));
    EXPECT_EQ(r.worstLoadedDirection(), SpeedDirection::upload);
}

TEST(SpeedTestResultFigures, Losses) {
    using Role = R::PacketLoss::Role;
    R internet = minimalRecord(1, SpeedTestKind::internet);
    internet.packetLoss = {{IPv4Address(192, 168, 0, 1), Role::gateway, 100, 97, true}};
    EXPECT_FALSE(internet.packetLossPercent());
    EXPECT_DOUBLE_EQ(*internet.gatewayLossPercent(), 3);
    internet.packetLoss.push_back({IPv4Address(1, 1, 1, 1), Role::internet, 200, 199, true});
    internet.packetLoss.push_back({IPv4Address(8, 8, 8, 8), Role::internet, 100, 0, true});
    EXPECT_DOUBLE_EQ(*internet.packetLossPercent(), 0.5);  // the first entry of the role only

    R lan = minimalRecord();
    lan.packetLoss = {{IPv4Address(192, 168, 0, 20), Role::target, 100, 0, false}};
    EXPECT_FALSE(lan.packetLossPercent());
    lan.echo = latency(phase(10, 10, 1), phase(20, 18, 2), phase(10, 10, 2));
    EXPECT_DOUBLE_EQ(*lan.packetLossPercent(), 5);  // echo totals: 2 of 40
    EXPECT_EQ(lan.echoTotals(), (R::EchoTotals{40, 38}));
    EXPECT_TRUE(lan.lossOnlyUnderLoad());
    lan.echo->idle.received = 0;
    EXPECT_FALSE(lan.packetLossPercent());
    EXPECT_FALSE(lan.lossOnlyUnderLoad());
    lan.packetLoss[0].responded = true;
    EXPECT_DOUBLE_EQ(*lan.packetLossPercent(), 100);

    R::PacketLoss more{IPv4Address(10, 0, 0, 1), Role::gateway, 10, 12, true};
    EXPECT_DOUBLE_EQ(*more.lossPercent(), -20);  // not clamped
    EXPECT_EQ(more.id(), "gateway-10.0.0.1");
    EXPECT_EQ(more.label(), "Gateway (10.0.0.1)");
    EXPECT_EQ((R::PacketLoss{IPv4Address(10, 0, 0, 2), Role::target, 0, 0, true}.label()), "Alvo (10.0.0.2)");
    EXPECT_FALSE((R::PacketLoss{IPv4Address(10, 0, 0, 2), Role::target, 0, 0, true}.lossPercent()));

    R none = minimalRecord();
    EXPECT_FALSE(none.lossOnlyUnderLoad());
    none.networkLatency = latency(phase(10, 10, 1), phase(10, 9, 2), phase(0, 0, std::nullopt));
    EXPECT_TRUE(none.lossOnlyUnderLoad());
    EXPECT_DOUBLE_EQ(*none.networkLatency->loadedLossPercent(), 10);
    none.echo = latency(phase(0, 0, std::nullopt), phase(0, 0, std::nullopt), phase(0, 0, std::nullopt));
    EXPECT_FALSE(none.lossOnlyUnderLoad());  // echo wins even when empty
}

TEST(SpeedTestResultFigures, LinkUtilisation) {
    R r = minimalRecord();
    r.interface.linkSpeedBitsPerSecond = 1'000'000'000ull;
    EXPECT_FALSE(r.linkUtilizationPercent());
    r.download = transfer(1050, 1, 1);
    EXPECT_DOUBLE_EQ(*r.linkUtilizationPercent(), 105);
    r.download->mbps = 1050.1;
    EXPECT_FALSE(r.linkUtilizationPercent());
    r.upload = transfer(500, 1, 1);
    EXPECT_FALSE(r.linkUtilizationPercent());  // the faster direction decides
    EXPECT_DOUBLE_EQ(*r.linkUtilizationPercent(SpeedDirection::upload), 50);
    r.interface.kind = InterfaceKind::wifi;
    EXPECT_FALSE(r.linkUtilizationPercent(SpeedDirection::upload));
}

TEST(SpeedTestResultFigures, ProbeSide) {
    R r = fullRecord();
    r.download->probeCPU = R::CPUUsage{84.9, 90};
    r.upload->probeCPU = R::CPUUsage{85, 88};
    EXPECT_TRUE(r.probeCPUMayLimit());
    EXPECT_EQ(r.probeCPUBusyDirections(), std::vector<SpeedDirection>{SpeedDirection::upload});
    EXPECT_EQ(r.probeCPUAverage(), 85);
    EXPECT_EQ(r.probeCPUMax(), 90);

    r.interface.linkSpeedBitsPerSecond = 1'000'000'000ull;
    r.probe->interfaces[0].linkMbps = 100;
    EXPECT_EQ(r.effectiveLinkBitsPerSecond(), 100'000'000ull);
    EXPECT_TRUE(r.linkLimitedByProbe());
    EXPECT_TRUE(r.bothSidesWired());
    r.probe->interfaces[0].kind = R::ProbeInfo::NetworkInterface::Kind::wifi;
    EXPECT_FALSE(r.effectiveLinkBitsPerSecond());
    EXPECT_FALSE(r.bothSidesWired());
    r.probe->interfaces[0].kind.reset();
    EXPECT_TRUE(r.bothSidesWired());
    r.interface.linkSpeedBitsPerSecond = 0;
    EXPECT_EQ(r.effectiveLinkBitsPerSecond(), 100'000'000ull);

    EXPECT_NEAR(*r.worstRetransmitPercent(), 0.015, 1e-12);
    EXPECT_EQ(r.worstUDPJitterMs(), 0.5);
    EXPECT_NEAR(*r.worstUDPLossPercent(), 10.0 / 52000 * 100, 1e-12);
    EXPECT_EQ(r.udp(SpeedDirection::download), r.udpDownload);
    EXPECT_EQ(r.serverKindLabel(), "Kestrava Probe");
    EXPECT_TRUE(r.isPeerTest());
    EXPECT_EQ(r.nearSide(), "a origem Probe A");
    EXPECT_EQ(r.nearShort(), "origem");
    EXPECT_EQ(r.farShort(), "destino");

    R plain = minimalRecord();
    EXPECT_EQ(plain.serverKindLabel(), "OpenSpeedTest");
    EXPECT_EQ(plain.nearSide(), "este computador");
    EXPECT_EQ(plain.farShort(), "probe");
    EXPECT_FALSE(plain.probeCPUAverage());
    EXPECT_TRUE(plain.probeCPUBusyDirections().empty());
    EXPECT_FALSE(plain.linkLimitedByProbe());
    EXPECT_EQ(minimalRecord(1, SpeedTestKind::internet).serverKindLabel(), R::internetServiceName);
}

TEST(SpeedTestResultFigures, Texts) {
    R r = minimalRecord();
    EXPECT_EQ(r.shortSummary(), "—");
    r.idle = R::IdleLatency{0.84, std::nullopt, std::nullopt, 10, std::nullopt};
    EXPECT_EQ(r.shortSummary(), Fmt::ms(0.84));
    r.download = transfer(941.2, 1, 4);
    r.upload = transfer(12.34, 1, 4);
    EXPECT_EQ(r.shortSummary(), Fmt::speed(941.2) + " ↓ · " + Fmt::speed(12.34) + " ↑ · " + Fmt::ms(0.84));

    EXPECT_EQ(r.targetDescription(), "OpenSpeedTest");
    r.lan = R::LANInfo{IPv4Address(192, 168, 0, 10), 3001, true, std::nullopt};
    EXPECT_EQ(r.targetDescription(), "https://192.168.0.10:3001");
    r.lan->https = false;
    r.lan->port = 80;
    EXPECT_EQ(r.targetDescription(), "http://192.168.0.10:80");
    EXPECT_EQ(fullRecord().targetDescription(), "Kestrava Probe · lab-pc (192.168.0.20)");

    R net = minimalRecord(1, SpeedTestKind::internet);
    EXPECT_EQ(net.targetDescription(), std::string(R::internetServiceName));
    net.internet = R::InternetInfo{};
    net.internet->servers = {{"a.example", std::string("são paulo"), std::nullopt},
                             {"b.example", std::string("SÃO PAULO"), std::string("BR")},
                             {"c.example", std::nullopt, std::nullopt}};
    EXPECT_EQ(net.internet->serverCities(), "São Paulo, c.example");
    EXPECT_EQ(net.targetDescription(), std::string(R::internetServiceName) + " · São Paulo, c.example");
    EXPECT_EQ(net.internet->servers[1].place(), "São Paulo, BR");
    EXPECT_EQ(net.internet->servers[2].place(), "");
    // Joining words of a place name stay in lower case, never the first word.
    for (const auto& [city, shown] :
         std::vector<std::pair<std::string, std::string>>{{"RIO DE JANEIRO", "Rio de Janeiro"},
                                                          {"vitória da conquista", "Vitória da Conquista"},
                                                          {"são joão del rei", "São João Del Rei"},
                                                          {"de ruyter", "De Ruyter"},
                                                          {"santana do livramento", "Santana do Livramento"}}) {
        net.internet->servers = {{"a.example", city, std::nullopt}};
        EXPECT_EQ(net.internet->serverCities(), shown);
    }
    EXPECT_EQ((R::ServerInfo{"x", std::nullopt, std::string("BR")}.place()), "BR");
    EXPECT_EQ((R::ServerInfo{"x", std::string("rio de janeiro"), std::nullopt}.place()), "Rio de Janeiro");

    EXPECT_EQ(r.bytesTransferred(), 2u);
    EXPECT_EQ(minimalRecord().bytesDownloaded(), 0u);
    EXPECT_EQ(r.pingMs(), 0.84);
    EXPECT_FALSE(r.jitterMs());
}
