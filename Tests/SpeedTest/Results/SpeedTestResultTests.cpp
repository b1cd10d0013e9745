#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Results/Records.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using nlohmann::json;

namespace {

R roundTrip(const R& r) { return json::parse(json(r).dump()).get<R>(); }

std::set<std::string> keys(const json& j) {
    std::set<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.insert(it.key());
    return out;
}

}  // namespace

TEST(SpeedTestResultJson, MinimalRecordWritesOnlyRequiredKeys) {
    const R r = minimalRecord();
    const json j = r;
    EXPECT_EQ(keys(j),
              (std::set<std::string>{"id", "date", "kind", "interface", "packetLoss", "durationSeconds", "warnings"}));
    EXPECT_EQ(keys(j["interface"]), (std::set<std::string>{"bsdName", "displayName", "kind"}));
    EXPECT_EQ(j["date"], "2025-03-07T14:05:09Z");
    EXPECT_EQ(j["id"], "00000000-0000-4000-0000-000000000001");
    EXPECT_EQ(j["kind"], "lan");
    EXPECT_EQ(j["packetLoss"], json::array());
    EXPECT_EQ(roundTrip(r), r);
}

TEST(SpeedTestResultJson, FullRecordRoundTripsAndEachOptionalPartCanGo) {
    const R r = fullRecord();
    const json j = r;
    EXPECT_EQ(j.size(), 19u);
    EXPECT_EQ(roundTrip(r), r);
    EXPECT_EQ(j["download"]["tcp"]["source"], "probe");
    EXPECT_EQ(j["probe"]["interfaces"][0]["description"], "Intel I225");
    EXPECT_EQ(j["lan"]["host"], "192.168.0.20");

    const std::vector<std::string> optional = {"idle",           "download",   "upload", "internet",        "lan",
                                               "networkLatency", "probe",      "origin", "originInterface", "echo",
                                               "udpUpload",      "udpDownload"};
    for (const auto& key : optional) {
        json without = j;
        without.erase(key);
        R expected = r;
        if (key == "idle") expected.idle.reset();
        if (key == "download") expected.download.reset();
        if (key == "upload") expected.upload.reset();
        if (key == "internet") expected.internet.reset();
        if (key == "lan") expected.lan.reset();
        if (key == "networkLatency") expected.networkLatency.reset();
        if (key == "probe") expected.probe.reset();
        if (key == "origin") expected.origin.reset();
        if (key == "originInterface") expected.originInterface.reset();
        if (key == "echo") expected.echo.reset();
        if (key == "udpUpload") expected.udpUpload.reset();
        if (key == "udpDownload") expected.udpDownload.reset();
        EXPECT_EQ(without.get<R>(), expected) << key;
        json nulled = j;
        nulled[key] = nullptr;
        EXPECT_EQ(nulled.get<R>(), expected) << key << " as null";
    }
}

TEST(SpeedTestResultJson, StrictFailures) {
    const json good = fullRecord();
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
    };
    const std::vector<Case> cases = {
        {"missing id", [](json& j) { j.erase("id"); }},
        {"bad id", [](json& j) { j["id"] = "not-a-uuid"; }},
        {"missing date", [](json& j) { j.erase("date"); }},
        {"date with a fraction", [](json& j) { j["date"] = "2025-03-07T14:05:09.5Z"; }},
        {"date as a number", [](json& j) { j["date"] = 1741356309; }},
        {"kind in upper case", [](json& j) { j["kind"] = "LAN"; }},
        {"missing interface", [](json& j) { j.erase("interface"); }},
        {"missing packetLoss", [](json& j) { j.erase("packetLoss"); }},
        {"missing durationSeconds", [](json& j) { j.erase("durationSeconds"); }},
        {"durationSeconds as text", [](json& j) { j["durationSeconds"] = "31.4"; }},
        {"missing warnings", [](json& j) { j.erase("warnings"); }},
        {"warning that is a number", [](json& j) { j["warnings"][0] = 3; }},
        {"interface kind unknown", [](json& j) { j["interface"]["kind"] = "token-ring"; }},
        {"interface without bsdName", [](json& j) { j["interface"].erase("bsdName"); }},
        {"interface address bad", [](json& j) { j["interface"]["localAddress"] = "10.0.0.300"; }},
        {"negative link speed", [](json& j) { j["interface"]["linkSpeedBitsPerSecond"] = -1; }},
        {"mtu with a fraction", [](json& j) { j["interface"]["mtu"] = 1500.5; }},
        {"idle without samples", [](json& j) { j["idle"].erase("samples"); }},
        {"idle mean as text", [](json& j) { j["idle"]["meanMs"] = "0.9"; }},
        {"transfer without bytes", [](json& j) { j["download"].erase("bytes"); }},
        {"transfer negative bytes", [](json& j) { j["download"]["bytes"] = -5; }},
        {"transfer without loadedLatencySamples", [](json& j) { j["upload"].erase("loadedLatencySamples"); }},
        {"timeline of texts", [](json& j) { j["download"]["timeline"] = json::array({"1"}); }},
        {"tcp without source", [](json& j) { j["download"]["tcp"].erase("source"); }},
        {"tcp unknown side", [](json& j) { j["download"]["tcp"]["source"] = "router"; }},
        {"cpu avg as text", [](json& j) { j["download"]["probeCPU"]["avg"] = "high"; }},
        {"loss role unknown", [](json& j) { j["packetLoss"][0]["role"] = "router"; }},
        {"loss without responded", [](json& j) { j["packetLoss"][1].erase("responded"); }},
        {"loss address bad", [](json& j) { j["packetLoss"][0]["address"] = "gateway"; }},
        {"internet without servers", [](json& j) { j["internet"].erase("servers"); }},
        {"internet without tokenScraped", [](json& j) { j["internet"].erase("tokenScraped"); }},
        {"server without host", [](json& j) { j["internet"]["servers"][0].erase("host"); }},
        {"lan port too large", [](json& j) { j["lan"]["port"] = 70000; }},
        {"lan https as number", [](json& j) { j["lan"]["https"] = 1; }},
        {"latency without upload", [](json& j) { j["networkLatency"].erase("upload"); }},
        {"phase without received", [](json& j) { j["echo"]["idle"].erase("received"); }},
        {"udp without lost", [](json& j) { j["udpUpload"].erase("lost"); }},
        {"udp unknown direction", [](json& j) { j["udpDownload"]["direction"] = "sideways"; }},
        {"udp measuredBy unknown", [](json& j) { j["udpDownload"]["measuredBy"] = "nobody"; }},
        {"probe that is not an object", [](json& j) { j["probe"] = "lab-pc"; }},
        {"record that is an array", [](json& j) { j = json::array(); }},
    };
    for (const auto& c : cases) {
        json spoiled = good;
        c.spoil(spoiled);
        EXPECT_ANY_THROW(spoiled.get<R>()) << c.what;
    }
    json unknownKey = good;
    unknownKey["futureField"] = 1;
    unknownKey["interface"]["futureField"] = "x";
    EXPECT_NO_THROW(unknownKey.get<R>());
}

TEST(SpeedTestResultJson, UdpCountsBeyondThirtyTwoBitsReadBack) {
    json j = fullRecord();
    j["udpUpload"]["sent"] = 3'000'000'000LL;
    j["udpUpload"]["lost"] = 3'000'000'000LL;
    const auto r = j.get<R>();
    ASSERT_TRUE(r.udpUpload);
    EXPECT_EQ(r.udpUpload->sent, 3'000'000'000LL);
    EXPECT_DOUBLE_EQ(*r.udpUpload->lossPercent(), 100.0);
    EXPECT_EQ(json(r)["udpUpload"]["sent"], 3'000'000'000LL);
}

TEST(SpeedTestResultJson, BadAddressReportsTheText) {
    json j = fullRecord();
    j["lan"]["host"] = "10.0.0.300";
    try {
        j.get<R>();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "IPv4 inválido: 10.0.0.300");
    }
}

TEST(SpeedTestResultJson, NonFiniteNumbersAreRefusedWhenWriting) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::function<void(R&)>> spoil = {
        [&](R& r) { r.durationSeconds = nan; },
        [&](R& r) { r.download->mbps = inf; },
        [&](R& r) { r.download->timeline->push_back(nan); },
        [&](R& r) { r.idle->jitterMs = -inf; },
        [&](R& r) { r.download->tcp->rttAvgMs = nan; },
        [&](R& r) { r.udpUpload->requestedMbps = nan; },
        [&](R& r) { r.probe->interfaces[0].linkMbps = inf; },
        [&](R& r) { r.echo->download.p95Ms = nan; },
    };
    for (std::size_t i = 0; i < spoil.size(); ++i) {
        R r = fullRecord();
        spoil[i](r);
        EXPECT_THROW((void)json(r).dump(), std::invalid_argument) << i;
    }
}

TEST(SpeedTestResult, PhaseStatsFromRoundTrips) {
    const R::NetworkLatency::PhaseStats empty(10, 0, {});
    EXPECT_EQ(empty.sent, 10);
    EXPECT_FALSE(empty.meanMs || empty.medianMs || empty.p95Ms);
    const R::NetworkLatency::PhaseStats unsorted(5, 5, {5, 1, 4, 2, 3});
    const R::NetworkLatency::PhaseStats sorted(5, 5, {1, 2, 3, 4, 5});
    EXPECT_EQ(unsorted, sorted);
    EXPECT_DOUBLE_EQ(*sorted.meanMs, 3);
    EXPECT_DOUBLE_EQ(*sorted.medianMs, 3);
    EXPECT_NEAR(*sorted.p95Ms, 4.8, 1e-9);
    EXPECT_TRUE(sorted.isUsable());
    EXPECT_FALSE(R::NetworkLatency::PhaseStats(4, 4, {1, 2, 3, 4}).isUsable());
}

TEST(SpeedTestResult, InterfaceInfoFromContextAndOrigin) {
    NetworkContext context;
    context.interfaceName = "eth0";
    context.displayName = "Ethernet";
    context.kind = InterfaceKind::ethernet;
    context.subnet = IPv4Subnet(IPv4Address(192, 168, 1, 30), 24);
    context.linkSpeedBitsPerSecond = 1'000'000'000ull;
    const R::InterfaceInfo info(context, 1500);
    EXPECT_EQ(info, R::InterfaceInfo("eth0", "Ethernet", InterfaceKind::ethernet, IPv4Address(192, 168, 1, 30),
                                     1'000'000'000ull, 1500));

    R::ProbeInfo origin;
    origin.name = "Probe A";
    const auto none = R::originInterfaceInfo(origin, std::nullopt);
    EXPECT_EQ(none, R::InterfaceInfo("rede", "Probe A · rede", InterfaceKind::other));

    R::ProbeInfo::NetworkInterface wifi;
    wifi.name = "wlan0";
    wifi.kind = R::ProbeInfo::NetworkInterface::Kind::wifi;
    wifi.ip = "192.168.1.300";
    wifi.linkMbps = 866.7;
    const auto w = R::originInterfaceInfo(origin, wifi);
    EXPECT_EQ(w.bsdName, "wlan0");
    EXPECT_EQ(w.displayName, "Probe A · wlan0");
    EXPECT_EQ(w.kind, InterfaceKind::wifi);
    EXPECT_FALSE(w.localAddress);
    EXPECT_EQ(w.linkSpeedBitsPerSecond, 866'700'000ull);
    EXPECT_FALSE(w.mtu);

    for (double bad : {-10.0, std::numeric_limits<double>::infinity(), 1e300}) {
        wifi.linkMbps = bad;
        EXPECT_FALSE(R::originInterfaceInfo(origin, wifi).linkSpeedBitsPerSecond) << bad;
    }
    // A reported 0 is a known speed: 0 bits per second, not an absent one.
    wifi.linkMbps = 0.0;
    EXPECT_EQ(R::originInterfaceInfo(origin, wifi).linkSpeedBitsPerSecond, 0ull);
    wifi.kind.reset();
    wifi.ip = "10.1.1.1";
    EXPECT_EQ(R::originInterfaceInfo(origin, wifi).kind, InterfaceKind::other);
    EXPECT_EQ(R::originInterfaceInfo(origin, wifi).localAddress, IPv4Address(10, 1, 1, 1));
}

TEST(SpeedTestResult, KindsAndDirections) {
    EXPECT_EQ(label(SpeedTestKind::lan), "Rede local");
    EXPECT_EQ(systemImage(SpeedTestKind::internet), "globe.americas.fill");
    EXPECT_EQ(label(SpeedDirection::upload), "Upload");
    EXPECT_EQ(systemImage(SpeedDirection::download), "arrow.down.circle.fill");
    EXPECT_FALSE(speedTestKind("LAN"));
    EXPECT_EQ(speedDirection("upload"), SpeedDirection::upload);
    auto id = Uuid::random();
    EXPECT_EQ(Uuid::parse(id.description()), id);
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->description(),
              "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(Uuid::parse("e621e1f8c36c495a93fc0c247a3e6e5f"));
    EXPECT_NE(Uuid::random(), Uuid::random());
}
