#include "ProbeServer/Status/ProbeTestRecord.hpp"

#include "ProbeServer/Status/RecentTestsStore.hpp"
#include "TestRecords.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace kestrava {
namespace {

using testing::referenceDate;
using testing::tcpRecord;

TEST(ProbeTestKind, TableOfTextsAndDirections) {
    struct Row {
        ProbeTestKind kind;
        const char* raw;
        const char* label;
        const char* inUse;
        const char* image;
        bool sends, receives, udp;
    };
    const Row rows[] = {
        {ProbeTestKind::tcpDownload, "tcpDownload", "download", "um teste download", "arrow.down.circle.fill", true,
         false, false},
        {ProbeTestKind::tcpUpload, "tcpUpload", "upload", "um teste upload", "arrow.up.circle.fill", false, true,
         false},
        {ProbeTestKind::tcpBidir, "tcpBidir", "download e upload", "um teste download e upload",
         "arrow.up.arrow.down.circle.fill", true, true, false},
        {ProbeTestKind::udpUpload, "udpUpload", "UDP upload", "um teste UDP upload", "arrow.up.circle.fill", false,
         true, true},
        {ProbeTestKind::udpDownload, "udpDownload", "UDP download", "um teste UDP download", "arrow.down.circle.fill",
         true, false, true},
        {ProbeTestKind::load, "load", "Bombardeio", "um Bombardeio", "bolt.horizontal.circle.fill", false, false,
         false},
        {ProbeTestKind::peer, "peer", "entre Probes", "um teste entre Probes", "arrow.triangle.swap", false, false,
         false},
    };
    ASSERT_EQ(std::size(rows), allProbeTestKinds.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(allProbeTestKinds[i], r.kind);
        EXPECT_EQ(rawValue(r.kind), r.raw);
        EXPECT_EQ(probeTestKind(r.raw), r.kind);
        EXPECT_EQ(label(r.kind), r.label);
        EXPECT_EQ(inUseDescription(r.kind), r.inUse);
        EXPECT_EQ(systemImage(r.kind), r.image);
        EXPECT_EQ(probeSends(r.kind), r.sends) << r.raw;
        EXPECT_EQ(probeReceives(r.kind), r.receives) << r.raw;
        EXPECT_EQ(isUDP(r.kind), r.udp) << r.raw;
    }
    EXPECT_EQ(probeTestKind("TCPDownload"), std::nullopt);
    EXPECT_EQ(probeTestKind(""), std::nullopt);
}

TEST(ProbeLoadEndReason, RawTextsAndLabels) {
    const std::pair<const char*, const char*> rows[] = {{"client", "parado pelo app"},
                                                        {"lost", "sem sinal do app"},
                                                        {"time", "tempo máximo"},
                                                        {"probe", "parado no Probe"}};
    for (std::size_t i = 0; i < allProbeLoadEndReasons.size(); ++i) {
        EXPECT_EQ(rawValue(allProbeLoadEndReasons[i]), rows[i].first);
        EXPECT_EQ(label(allProbeLoadEndReasons[i]), rows[i].second);
        EXPECT_EQ(probeLoadEndReason(rows[i].first), allProbeLoadEndReasons[i]);
    }
    EXPECT_EQ(probeLoadEndReason("timeout"), std::nullopt);
}

ProbeTestRecord udp(ProbeTestKind kind, std::optional<std::int64_t> sent, std::optional<std::int64_t> lost) {
    ProbeTestRecord r = tcpRecord(kind);
    r.streams.reset();
    r.udpSent = sent;
    r.udpLost = lost;
    r.rxMbps = 50;
    r.txMbps = 50;
    return r;
}

TEST(ProbeTestRecord, Summaries) {
    ProbeTestRecord download = tcpRecord();
    ProbeTestRecord oneStream = tcpRecord(ProbeTestKind::tcpUpload);
    oneStream.streams = 1;
    oneStream.rxMbps = 12.34;
    ProbeTestRecord eight = tcpRecord(ProbeTestKind::tcpBidir);
    eight.streams = 8;
    eight.rxMbps = 512;
    eight.stopped = true;
    ProbeTestRecord failed = tcpRecord();
    failed.failure = "O app desconectou.";
    failed.stopped = true;
    ProbeTestRecord peer = tcpRecord(ProbeTestKind::peer);
    peer.streams.reset();
    peer.stopped = true;
    peer.seconds = 65;
    ProbeTestRecord jitter = udp(ProbeTestKind::udpDownload, 12345, 20);
    jitter.udpJitterMs = 0.423;
    jitter.streams = 3;  // never shown for UDP
    ProbeTestRecord load = tcpRecord(ProbeTestKind::load);
    load.load = ProbeLoadSummary{ProbeLoadEndReason::time, 1, 1, 0, 1, 0, 10, std::nullopt};
    load.seconds = 30;
    load.stopped = true;  // never shown for load
    ProbeTestRecord heavy = load;
    heavy.load = ProbeLoadSummary{ProbeLoadEndReason::client, 12000, 15000, 3, 14000, 1, 900000, 312.5};
    ProbeTestRecord manyDrops = heavy;
    manyDrops.load->dropped = std::numeric_limits<std::uint64_t>::max();
    ProbeTestRecord bareLoad = tcpRecord(ProbeTestKind::load);
    bareLoad.seconds = 7.5;

    const std::pair<ProbeTestRecord, const char*> cases[] = {
        {download, "download 94,3 Mbps · 4 fluxos · 10 s"},
        {oneStream, "upload 12,3 Mbps · 1 fluxo · 10 s"},
        {eight, "↓ 94,3 Mbps · ↑ 512 Mbps · 8 fluxos · 10 s · interrompido"},
        {failed, "download: O app desconectou."},
        {peer, "1 min 05 s · interrompido"},
        {udp(ProbeTestKind::udpUpload, 1000, 5), "UDP upload 50,0 Mbps · perda 0,50% · 10 s"},
        {udp(ProbeTestKind::udpUpload, 1000, 20), "UDP upload 50,0 Mbps · perda 2,0% · 10 s"},
        {udp(ProbeTestKind::udpUpload, 1000, 0), "UDP upload 50,0 Mbps · perda 0,0% · 10 s"},
        {udp(ProbeTestKind::udpUpload, 0, 0), "UDP upload 50,0 Mbps · 10 s"},
        {udp(ProbeTestKind::udpUpload, 1000, std::nullopt), "UDP upload 50,0 Mbps · 10 s"},
        {jitter, "UDP download 50,0 Mbps · perda 0,16% · jitter 0,42 ms · 12.345 pacotes · 10 s"},
        {load, "Bombardeio: pico de 1 conexão · 30 s · tempo máximo"},
        {heavy, "Bombardeio: pico de 12.000 conexões · 1 queda · 30 s · parado pelo app"},
        {manyDrops, "Bombardeio: pico de 12.000 conexões · 9.223.372.036.854.775.807 quedas · 30 s · parado pelo app"},
        {bareLoad, "Bombardeio · 7,5 s"},
    };
    for (const auto& [record, expected] : cases) EXPECT_EQ(record.summary(), expected);
}

TEST(ProbeTestRecord, LossPercentNeedsPacketsSent) {
    EXPECT_EQ(tcpRecord().udpLossPercent(), std::nullopt);
    EXPECT_EQ(udp(ProbeTestKind::udpUpload, 0, 3).udpLossPercent(), std::nullopt);
    EXPECT_EQ(udp(ProbeTestKind::udpUpload, 1000, std::nullopt).udpLossPercent(), std::nullopt);
    EXPECT_DOUBLE_EQ(*udp(ProbeTestKind::udpUpload, 1000, 5).udpLossPercent(), 0.5);
}

ProbeTestRecord fullRecord() {
    ProbeTestRecord r = tcpRecord(ProbeTestKind::load, "10.0.0.7", 789'012'345.5);
    r.client = "MacBook da Ana";
    r.rxBytes = std::numeric_limits<std::uint64_t>::max();
    r.retransmitPackets = 12;
    r.rttAvgMs = 1.25;
    r.cpuAvg = 33.5;
    r.cpuMax = 99.75;
    r.udpSent = 1000;
    r.udpReceived = 995;
    r.udpLost = -2;
    r.udpJitterMs = 0.5;
    r.stopped = true;
    r.failure = "Falhou.";
    r.load = ProbeLoadSummary{ProbeLoadEndReason::probe, 20000, 1, 2, 3, 4, 5, 128.25};
    return r;
}

TEST(ProbeTestRecord, StoredFormRoundTrips) {
    std::vector<ProbeTestRecord> records{tcpRecord(), fullRecord()};
    auto bytes = RecentTestsStore::encode(records);
    ASSERT_TRUE(bytes.has_value());

    // The first record carries only its present keys, in declaration order,
    // with the date as seconds since 2001.
    EXPECT_EQ(bytes->substr(0, bytes->find('}') + 1),
              R"([{"kind":"tcpDownload","peer":"192.168.0.20","date":800000000.25,"seconds":10.0,"rxBytes":1000,)"
              R"("txBytes":117875000,"rxMbps":0.8,"txMbps":94.3,"streams":4,"stopped":false})");

    auto decoded = RecentTestsStore::decode(*bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, records);
    EXPECT_EQ(RecentTestsStore::encode(*decoded), bytes);

    nlohmann::json parsed = nlohmann::json::parse(*bytes);
    EXPECT_EQ(parsed[1]["load"]["reason"], "probe");
    EXPECT_EQ(parsed[1]["rxBytes"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_DOUBLE_EQ(parsed[1]["date"].get<double>(), 789'012'345.5);
    EXPECT_FALSE(parsed[0].contains("client"));
    EXPECT_FALSE(parsed[0].contains("load"));
}

TEST(ProbeTestRecord, DatesCountFromTheStartOf2001) {
    ProbeTestRecord r = tcpRecord();
    r.date = std::chrono::system_clock::time_point(std::chrono::seconds(978'307'200 + 60));
    auto bytes = RecentTestsStore::encode({r});
    ASSERT_TRUE(bytes.has_value());
    EXPECT_NE(bytes->find(R"("date":60.0,)"), std::string::npos) << *bytes;
    // Before 2001 the number is negative.
    r.date =
        std::chrono::system_clock::time_point(std::chrono::seconds(978'307'200 - 1) + std::chrono::milliseconds(500));
    EXPECT_NE(RecentTestsStore::encode({r})->find(R"("date":-0.5,)"), std::string::npos);
}

TEST(ProbeTestRecord, ANonFiniteDoubleMakesTheWholeListFailToEncode) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        ProbeTestRecord rate = tcpRecord();
        rate.txMbps = value;
        EXPECT_EQ(RecentTestsStore::encode({tcpRecord(), rate}), std::nullopt);
        ProbeTestRecord optional = tcpRecord();
        optional.cpuMax = value;
        EXPECT_EQ(RecentTestsStore::encode({optional}), std::nullopt);
        ProbeTestRecord memory = fullRecord();
        memory.load->memoryMaxMB = value;
        EXPECT_EQ(RecentTestsStore::encode({memory}), std::nullopt);
    }
}

// The stored array is read strictly: one bad record loses the whole list.
TEST(ProbeTestRecord, StrictDecodingFailures) {
    const std::string good = *RecentTestsStore::encode({fullRecord()});
    nlohmann::json base = nlohmann::json::parse(good)[0];
    auto with = [&](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json record = base;
        edit(record);
        nlohmann::json list =
            nlohmann::json::array({nlohmann::json::parse(*RecentTestsStore::encode({tcpRecord()}))[0], record});
        return list.dump();
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing stopped", with([](auto& r) { r.erase("stopped"); })},
        {"missing kind", with([](auto& r) { r.erase("kind"); })},
        {"missing peer", with([](auto& r) { r.erase("peer"); })},
        {"missing date", with([](auto& r) { r.erase("date"); })},
        {"missing rxBytes", with([](auto& r) { r.erase("rxBytes"); })},
        {"unknown kind", with([](auto& r) { r["kind"] = "tcpSideways"; })},
        {"kind not a string", with([](auto& r) { r["kind"] = 3; })},
        {"unknown reason", with([](auto& r) { r["load"]["reason"] = "bored"; })},
        {"load missing dropped", with([](auto& r) { r["load"].erase("dropped"); })},
        {"load not an object", with([](auto& r) { r["load"] = "muito"; })},
        {"stopped as a number", with([](auto& r) { r["stopped"] = 1; })},
        {"stopped null", with([](auto& r) { r["stopped"] = nullptr; })},
        {"rxBytes negative", with([](auto& r) { r["rxBytes"] = -1; })},
        {"rxBytes with a fraction", with([](auto& r) { r["rxBytes"] = 1.5; })},
        {"rxBytes as text", with([](auto& r) { r["rxBytes"] = "1000"; })},
        {"rxBytes a boolean", with([](auto& r) { r["rxBytes"] = true; })},
        {"streams with a fraction", with([](auto& r) { r["streams"] = 2.5; })},
        {"peakActive beyond 64 bits", with([](auto& r) { r["load"]["peakActive"] = 1e20; })},
        {"rxMbps as text", with([](auto& r) { r["rxMbps"] = "94,3"; })},
        {"date as text", with([](auto& r) { r["date"] = "2025-12-25T18:52:07Z"; })},
        {"client a number", with([](auto& r) { r["client"] = 7; })},
        {"record not an object", R"([[1,2]])"},
        {"not an array", good.substr(1, good.size() - 2)},
        {"not JSON", "[{\"kind\":"},
        {"empty", ""},
        {"number overflow",
         [&] {
             std::string text = good;
             text.replace(text.find("\"rxMbps\":0.8"), 12, "\"rxMbps\":1e400");
             return text;
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(RecentTestsStore::decode(c.bytes), std::nullopt) << c.what;
}

TEST(ProbeTestRecord, TolerableDifferencesStillDecode) {
    nlohmann::json record = nlohmann::json::parse(*RecentTestsStore::encode({fullRecord()}))[0];
    record["futureKey"] = {{"nested", true}};
    record["client"] = nullptr;  // a null optional is absent
    record["load"]["memoryMaxMB"] = nullptr;
    record["rxBytes"] = 4000.0;  // a whole number written with a fraction part
    record["date"] = 100;        // an integer date
    auto decoded = RecentTestsStore::decode(nlohmann::json::array({record}).dump());
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 1u);
    const ProbeTestRecord& r = decoded->front();
    EXPECT_EQ(r.client, std::nullopt);
    EXPECT_EQ(r.load->memoryMaxMB, std::nullopt);
    EXPECT_EQ(r.rxBytes, 4000u);
    EXPECT_EQ(r.date, referenceDate(100));
    EXPECT_EQ(r.udpLost, -2);

    // Without optional keys: they stay absent and are written back the same way.
    nlohmann::json bare = {{"kind", "udpUpload"}, {"peer", "10.0.0.2"}, {"date", 1.5},
                           {"seconds", 5},        {"rxBytes", 0},       {"txBytes", 0},
                           {"rxMbps", 0},         {"txMbps", 0},        {"stopped", false}};
    auto plain = RecentTestsStore::decode(nlohmann::json::array({bare}).dump());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->front().streams, std::nullopt);
    EXPECT_EQ(plain->front().load, std::nullopt);
    auto again = nlohmann::ordered_json::parse(*RecentTestsStore::encode(*plain))[0];
    std::vector<std::string> keys;
    for (auto& [key, value] : again.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "peer", "date", "seconds", "rxBytes", "txBytes", "rxMbps",
                                              "txMbps", "stopped"}));
    EXPECT_EQ(RecentTestsStore::decode("[]"), std::vector<ProbeTestRecord>{});
}

}  // namespace
}  // namespace kestrava
