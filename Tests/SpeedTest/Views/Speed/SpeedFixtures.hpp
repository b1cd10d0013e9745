#pragma once
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <chrono>
#include <string>

// Finished tests of each kind the speed screens meet, as the engines record them.
namespace kestrava::testing::speed {

using R = SpeedTestResult;

// 2026-03-07T14:05:09Z plus some seconds.
inline R::Date at(int seconds) { return R::Date(std::chrono::seconds(1772892309 + seconds)); }

inline Uuid idOf(int n) {
    Uuid id;
    id.bytes[15] = static_cast<std::uint8_t>(n);
    id.bytes[6] = 0x40;
    id.bytes[8] = 0x80;
    return id;
}

inline R::Transfer transfer(double mbps, std::uint64_t bytes, std::int64_t connections,
                            std::optional<double> loaded = std::nullopt,
                            std::optional<double> loadedMean = std::nullopt) {
    R::Transfer t;
    t.mbps = mbps;
    t.bytes = bytes;
    t.seconds = 10;
    t.measuredSeconds = 7;
    t.connections = connections;
    t.loadedLatencyMs = loaded;
    t.loadedLatencyMeanMs = loadedMean;
    t.loadedLatencySamples = loaded ? 20 : 0;
    // A per-second curve that ramps up to the rate.
    t.timeline = std::vector<double>{mbps * 0.4, mbps * 0.8, mbps * 0.95, mbps, mbps * 1.02, mbps, mbps * 0.99};
    t.timelineInterval = 1;
    return t;
}

inline R::NetworkLatency::PhaseStats stats(std::int64_t sent, std::int64_t received, std::optional<double> mean) {
    R::NetworkLatency::PhaseStats p;
    p.sent = sent;
    p.received = received;
    p.meanMs = mean;
    return p;
}

// Internet over a wired 1 Gbps link: 350,2 ↓, 95,4 ↑, ping 12 ms.
inline R internet(int n = 1, int when = 0) {
    R::InterfaceInfo iface("eth0", "Ethernet", InterfaceKind::ethernet, IPv4Address(192, 168, 1, 20), 1'000'000'000ull,
                           1500);
    R::IdleLatency idle{12.3, 13.0, 1.2, 50, std::string("São Paulo")};
    std::vector<R::PacketLoss> loss{{IPv4Address(1, 1, 1, 1), R::PacketLoss::Role::internet, 200, 199, true},
                                    {IPv4Address(192, 168, 1, 1), R::PacketLoss::Role::gateway, 200, 200, true}};
    R::InternetInfo info{std::string("Operadora Exemplo"),
                         std::string("64500"),
                         std::string("203.0.113.9"),
                         std::string("campinas"),
                         std::string("BR"),
                         {{"ipv4-c001.example", std::string("são paulo"), std::string("BR")},
                          {"ipv4-c002.example", std::string("são paulo"), std::string("BR")},
                          {"ipv4-c003.example", std::nullopt, std::nullopt}},
                         true};
    return R(idOf(n), at(when), SpeedTestKind::internet, iface, idle, transfer(350.2, 438'000'000, 8, 40.1, 38.0),
             transfer(95.4, 119'000'000, 5, 55.2, 50.0), loss, info, std::nullopt, std::nullopt, 24.5, {});
}

// An OpenSpeedTest server on the LAN over a 1 Gbps link, measured by HTTP.
inline R openSpeedTest() {
    R::InterfaceInfo iface("eth0", "Ethernet", InterfaceKind::ethernet, IPv4Address(192, 168, 0, 5), 1'000'000'000ull,
                           std::nullopt);
    R::IdleLatency idle{0.8, 0.9, 0.3, 10, std::nullopt};
    std::vector<R::PacketLoss> loss{{IPv4Address(192, 168, 0, 10), R::PacketLoss::Role::target, 100, 100, true}};
    R::LANInfo lan{IPv4Address(192, 168, 0, 10), 3001, true, std::string("nginx/1.22.1")};
    return R(idOf(2), at(100), SpeedTestKind::lan, iface, idle, transfer(600, 750'000'000, 6, 1.9, 2.0),
             transfer(580.5, 725'000'000, 6, 2.4, 2.5), loss, std::nullopt, lan, std::nullopt, 21, {});
}

inline R::ProbeInfo probe(R::ProbeInfo::NetworkInterface::Kind kind, std::optional<double> linkMbps) {
    R::ProbeInfo p("lab-pc", "1.4.0", "Debian 12", 8, "Ryzen", {}, IPv4Address(192, 168, 0, 20), 47474);
    R::ProbeInfo::NetworkInterface facing;
    facing.name = "eth0";
    facing.ip = "192.168.0.20";
    facing.prefix = 24;
    facing.linkMbps = linkMbps;
    facing.kind = kind;
    facing.up = true;
    p.interfaces.push_back(facing);
    return p;
}

inline R::UDPQuality udp(SpeedDirection direction, std::int64_t sent, std::int64_t received, std::int64_t lost,
                         std::optional<double> jitter, std::int64_t outOfOrder = 0) {
    R::UDPQuality q;
    q.direction = direction;
    q.measuredBy = direction == SpeedDirection::download ? R::Side::mac : R::Side::probe;
    q.requestedMbps = 100;
    q.packetSize = 1200;
    q.duration = 5;
    q.sent = sent;
    q.received = received;
    q.lost = lost;
    q.outOfOrder = outOfOrder;
    q.jitterMs = jitter;
    return q;
}

// A probe on a wired 1 Gbps link, from this computer's wired 1 Gbps link,
// with echo latency, TCP counters and both UDP directions.
inline R probeWired(int n = 3, std::optional<std::int64_t> mtu = 1500) {
    using Kind = R::ProbeInfo::NetworkInterface::Kind;
    R::InterfaceInfo iface("eth0", "Ethernet", InterfaceKind::ethernet, IPv4Address(192, 168, 0, 5), 1'000'000'000ull,
                           mtu);
    R::IdleLatency idle{0.42, 0.5, 0.08, 50, std::nullopt};
    auto down = transfer(941.2, 1'176'500'000, 4, 2.5, 2.7);
    down.tcp = R::TCPStats{R::Side::probe, 8, std::nullopt, 80000, std::nullopt, 0.2, 0.6};
    auto up = transfer(935.0, 1'168'750'000, 4, 3.1, 3.4);
    up.tcp = R::TCPStats{R::Side::mac, 400, std::nullopt, 80000, std::nullopt, std::nullopt, 0.7};
    R::NetworkLatency echo{IPv4Address(192, 168, 0, 20), stats(50, 50, 0.5), stats(100, 100, 2.1), stats(100, 99, 3.3)};
    R::LANInfo lan{IPv4Address(192, 168, 0, 20), 47474, false, std::nullopt};
    R result(idOf(n), at(200 + n), SpeedTestKind::lan, iface, idle, down, up, {}, std::nullopt, lan, std::nullopt, 33.5,
             {}, probe(Kind::ethernet, 1000), echo, udp(SpeedDirection::upload, 5000, 4990, 10, 0.35, 3),
             udp(SpeedDirection::download, 5000, 5000, 0, 0.21, 0));
    return result;
}

// The same probe reached from this computer's Wi-Fi.
inline R probeFromWifi() {
    auto r = probeWired();
    r = R(idOf(4), at(300), SpeedTestKind::lan,
          R::InterfaceInfo("wlan0", "Wi-Fi", InterfaceKind::wifi, IPv4Address(192, 168, 0, 6), 866'000'000ull, 1500),
          r.idle, transfer(420.0, 525'000'000, 4, 9.0, 12.0), transfer(300.0, 375'000'000, 4, 14.0, 18.5), {},
          std::nullopt, r.lan, std::nullopt, 30, {"Wi-Fi com sinal fraco"}, r.probe,
          R::NetworkLatency{IPv4Address(192, 168, 0, 20), stats(50, 50, 2.0), stats(100, 100, 12.0),
                            stats(100, 98, 18.5)},
          udp(SpeedDirection::upload, 5000, 4900, 100, 3.2), std::nullopt);
    r.upload->tcp = R::TCPStats{R::Side::mac, 40, std::nullopt, 8000, std::nullopt, std::nullopt, 5.1};
    return r;
}

// From another probe (probe-to-probe): the origin measures.
inline R probeToProbe() {
    auto r = probeWired(6);
    R::ProbeInfo origin("origem-pc", "1.4.0", "Debian 12", 4, "Celeron", {}, IPv4Address(192, 168, 0, 30), 47474);
    r.origin = origin;
    return r;
}

// An internet test whose idle latency was never measured.
inline R internetWithoutIdle() {
    auto r = internet(5, 400);
    r.idle = std::nullopt;
    return r;
}

// A probe test whose UDP upload sent nothing.
inline R udpSentNothing() {
    auto r = probeWired(7);
    r.udpUpload = udp(SpeedDirection::upload, 0, 0, 0, std::nullopt);
    r.udpDownload = std::nullopt;
    return r;
}

}  // namespace kestrava::testing::speed
