#pragma once
#include <chrono>

#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava::testing {

using R = SpeedTestResult;

// 2025-03-07T14:05:09Z
inline R::Date sampleDate(int plusSeconds = 0) { return R::Date(std::chrono::seconds(1741356309 + plusSeconds)); }

inline Uuid sampleId(int n) {
    Uuid id;
    id.bytes[15] = static_cast<std::uint8_t>(n);
    id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
    id.bytes[6] = 0x40;
    return id;
}

inline R minimalRecord(int n = 1, SpeedTestKind kind = SpeedTestKind::lan, R::Date date = sampleDate()) {
    return R(sampleId(n), date, kind, R::InterfaceInfo("en0", "Ethernet", InterfaceKind::ethernet), std::nullopt,
             std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, 12.5, {});
}

inline R::Transfer transfer(double mbps, std::uint64_t bytes, std::int64_t connections) {
    R::Transfer t;
    t.mbps = mbps;
    t.bytes = bytes;
    t.seconds = 10;
    t.measuredSeconds = 8;
    t.connections = connections;
    t.loadedLatencySamples = 0;
    return t;
}

inline R::NetworkLatency::PhaseStats phase(std::int64_t sent, std::int64_t received, std::optional<double> mean) {
    R::NetworkLatency::PhaseStats p;
    p.sent = sent;
    p.received = received;
    p.meanMs = mean;
    return p;
}

// A probe-to-probe record with every optional part present.
inline R fullRecord() {
    R::InterfaceInfo iface("en7", "Probe A · en7", InterfaceKind::ethernet, IPv4Address(192, 168, 0, 5),
                           1'000'000'000ull, 1500);
    R::IdleLatency idle{0.84, 0.9, 0.12, 20, std::string("192.168.0.20")};
    R::Transfer down = transfer(941.236, 1'176'545'000, 4);
    down.loadedLatencyMs = 2.5;
    down.loadedLatencyMeanMs = 2.7;
    down.loadedLatencySamples = 40;
    down.timeline = std::vector<double>{930.5, 941.0, 945.25};
    down.timelineInterval = 0.25;
    down.tcp = R::TCPStats{R::Side::probe, 12, 17376, 80000, 115840000, 0.2, 0.6};
    down.probeCPU = R::CPUUsage{41.5, 63.0};
    R::Transfer up = transfer(937.8, 1'172'250'000, 4);
    up.loadedLatencyMs = 3.1;
    up.loadedLatencyMeanMs = 3.4;
    up.loadedLatencySamples = 38;
    up.tcp = R::TCPStats{R::Side::mac, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.7};
    up.probeCPU = R::CPUUsage{55.0, std::nullopt};
    std::vector<R::PacketLoss> loss{{IPv4Address(192, 168, 0, 20), R::PacketLoss::Role::target, 100, 99, true},
                                    {IPv4Address(192, 168, 0, 1), R::PacketLoss::Role::gateway, 100, 100, true}};
    R::InternetInfo internet{std::string("Operadora"),
                             std::string("AS123"),
                             std::string("203.0.113.9"),
                             std::string("campinas"),
                             std::string("BR"),
                             {{"srv1.example", std::string("são paulo"), std::string("BR")}},
                             true};
    R::LANInfo lan{IPv4Address(192, 168, 0, 20), 47474, false, std::string("Kestrava")};
    R::NetworkLatency icmp{IPv4Address(192, 168, 0, 20), phase(20, 20, 0.8), phase(20, 19, 2.0), phase(20, 18, 2.4)};
    R::NetworkLatency echo{IPv4Address(192, 168, 0, 20), phase(40, 40, 0.7), phase(40, 40, 1.9), phase(40, 39, 2.2)};
    echo.idle.medianMs = 0.65;
    echo.idle.p95Ms = 1.2;
    R::ProbeInfo probe("lab-pc", "1.0.0", "Debian 12", 8, "Ryzen", {}, IPv4Address(192, 168, 0, 20), 47474);
    R::ProbeInfo::NetworkInterface pif{std::string("eth0"),
                                       std::string("Intel I225"),
                                       std::string("192.168.0.20"),
                                       24,
                                       std::string("AA:BB:CC:DD:EE:FF"),
                                       1000.0,
                                       R::ProbeInfo::NetworkInterface::Kind::ethernet,
                                       true};
    probe.interfaces = {pif};
    probe.features = {"load", "echoMtu"};
    probe.load = R::ProbeInfo::LoadCapability{512, 128};
    R::UDPQuality udpUp{SpeedDirection::upload, R::Side::probe, 100, 1200, 5, 52000, 51990, 10, 0, 3, 0.25, 5.01, 99.8};
    R::UDPQuality udpDown{SpeedDirection::download, R::Side::mac, 50, 1200, 5, 26000, 26000, 0, 1, 0, 0.5, 5.0, 49.9};
    R r(sampleId(99), sampleDate(), SpeedTestKind::lan, iface, idle, down, up, loss, internet, lan, icmp, 31.4,
        {"Aviso um", "Aviso dois"}, probe, echo, udpUp, udpDown);
    r.origin = R::ProbeInfo("Probe A", "1.0.0", "Debian 12", 4, "ARM", {}, IPv4Address(192, 168, 0, 5), 47474);
    r.originInterface = R::ProbeInfo::NetworkInterface{std::string("en7"),
                                                       std::nullopt,
                                                       std::string("192.168.0.5"),
                                                       24,
                                                       std::nullopt,
                                                       1000.0,
                                                       R::ProbeInfo::NetworkInterface::Kind::ethernet,
                                                       true};
    return r;
}

// One record of each sort the history holds: internet and local-network tests
// without any optional part, an internet test with its provider and losses, an
// OpenSpeedTest run, and a probe-to-probe test with every part.
inline std::vector<R> everyKindOfRecord() {
    std::vector<R> list;
    list.push_back(minimalRecord(1, SpeedTestKind::internet, sampleDate(-60)));
    list.push_back(minimalRecord(2, SpeedTestKind::lan, sampleDate(-120)));

    R internet = minimalRecord(3, SpeedTestKind::internet, sampleDate(-180));
    internet.interface = R::InterfaceInfo("wlan0", "Wi-Fi da sala", InterfaceKind::wifi, IPv4Address(192, 168, 0, 7),
                                          866'700'000ull, 1500);
    internet.idle = R::IdleLatency{9.5, 10.25, 1.125, 50, std::nullopt};
    internet.download = transfer(312.456, 9'007'199'254'740'993ull, 8);  // beyond what a double holds exactly
    internet.download->loadedLatencyMs = 40.04;
    internet.download->timeline = std::vector<double>{0.1 + 0.2, 1e-9, 123456.789};
    internet.upload = transfer(95.5, 119'000'000, 5);
    internet.packetLoss = {{IPv4Address(192, 168, 0, 1), R::PacketLoss::Role::gateway, 100, 100, true},
                           {IPv4Address(1, 1, 1, 1), R::PacketLoss::Role::internet, 300, 297, false}};
    internet.internet = R::InternetInfo{std::string("Operadora São João"),
                                        std::string("AS64500"),
                                        std::string("203.0.113.9"),
                                        std::string("campinas"),
                                        std::string("BR"),
                                        {{"s1.example", std::string("são paulo"), std::nullopt}},
                                        false};
    internet.warnings = {"Conexão instável; \"alta\" perda", "Linha\nnova"};
    list.push_back(internet);

    R oss = minimalRecord(4, SpeedTestKind::lan, sampleDate(-240));
    oss.lan = R::LANInfo{IPv4Address(192, 168, 0, 10), 3000, true, std::nullopt};
    oss.upload = transfer(-0.004, 5, 1);
    oss.networkLatency = R::NetworkLatency{IPv4Address(192, 168, 0, 10), phase(10, 10, 0.5), phase(10, 4, std::nullopt),
                                           phase(10, 10, 2.0)};
    list.push_back(oss);

    list.push_back(fullRecord());
    return list;
}

}  // namespace kestrava::testing
