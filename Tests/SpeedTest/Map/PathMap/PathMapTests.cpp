#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "LanCore/Storage/JSONStore.hpp"
#include "SpeedTest/Map/PathMap/PathMap.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava {
namespace {

using json = nlohmann::json;
using std::nullopt;

PathMap::Date someDate() { return PathMap::Date(std::chrono::seconds(1'767'225'600)); }

PathMap fullMap() {
    PathMap m;
    m.date = someDate();
    m.probeName = "Sala 2";
    m.nodes = {{0, PathMap::NodeKind::mac, "Este computador", "estacao", "192.168.1.10", {{"Placa", "eth0"}}, false},
               {1, PathMap::NodeKind::switches, "Switches", nullopt, nullopt, {}, true},
               {2, PathMap::NodeKind::probe, "PC do Probe", "sala", "192.168.1.20", {}, false}};
    m.segments = {
        {0, PathMap::Medium::cable, "Rede com fio", "1 Gbps", {{"Link", "1 Gbps"}}, Quality::good, "nota", false},
        {1, PathMap::Medium::routed, "Roteado", nullopt, {}, nullopt, nullopt, true}};
    m.findings = {"Tudo certo."};
    m.toGateway = PathMap::Latency{10, 9, 0.5, 0.7, 1.2, 0.1};
    m.toProbe = PathMap::Latency{20, 20, 1, 2, 2.9, 0.4};
    m.wired = PathMap::WiredEstimate{1.25, 2, 1.8, true, 1000.0, 1000.0, 120};
    return m;
}

PathMap bareMap() {
    PathMap m;
    m.date = someDate();
    m.probeName = "p";
    m.nodes = {{0, PathMap::NodeKind::mac, "A", nullopt, nullopt, {}, false}};
    m.segments = {{0, PathMap::Medium::wifi, "Wi-Fi", nullopt, {}, nullopt, nullopt, false}};
    return m;
}

TEST(PathMapLatency, MakeTable) {
    struct Case {
        std::vector<std::optional<double>> input;
        std::int64_t sent, received;
        double min, median, p95, jitter, loss;
    };
    const std::vector<Case> cases{
        {{5.0}, 1, 1, 5, 5, 5, 0, 0},
        {{nullopt, 3.0, nullopt, 1.0, 2.0}, 5, 3, 1, 2, 2.9, 1.5, 40},
        {{10.0, 12.0, 11.0, 30.0}, 4, 4, 10, 11.5, 27.3, 22.0 / 3.0, 0},
    };
    for (const auto& c : cases) {
        auto l = PathMap::Latency::make(c.input);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->sent, c.sent);
        EXPECT_EQ(l->received, c.received);
        EXPECT_DOUBLE_EQ(l->minMs, c.min);
        EXPECT_DOUBLE_EQ(l->medianMs, c.median);
        EXPECT_NEAR(l->p95Ms, c.p95, 1e-9);
        EXPECT_NEAR(l->jitterMs, c.jitter, 1e-9);
        EXPECT_NEAR(l->lossPercent(), c.loss, 1e-9);
    }
    EXPECT_FALSE(PathMap::Latency::make({}));
    EXPECT_FALSE(PathMap::Latency::make({nullopt, nullopt}));
    EXPECT_EQ(PathMap::Latency{}.lossPercent(), 0);
    EXPECT_EQ((PathMap::Latency{3, 3, 1, 2, 2.9, 0}.text()), "2,0 ms (p95 2,9 ms)");
}

TEST(PathMap, SummaryLine) {
    PathMap m;
    EXPECT_EQ(m.summaryLine(), "");
    for (const char* t : {"Este computador", "Roteador", "PC do Probe"})
        m.nodes.push_back({0, PathMap::NodeKind::hop, t, nullopt, nullopt, {}, false});
    EXPECT_EQ(m.summaryLine(), "Este computador \xE2\x86\x92 Roteador \xE2\x86\x92 PC do Probe");
    // Measured stretches say nothing; a route deduced, not traced, reads
    // between its nodes, and a segment past the last node is not read.
    using M = PathMap::Medium;
    m.segments = {{0, M::cable, "Cabo · 1 Gbps", nullopt, {}, nullopt, nullopt, false},
                  {1, M::routed, "Rota não medida", nullopt, {}, nullopt, nullopt, true},
                  {2, M::routed, "Rota não medida", nullopt, {}, nullopt, nullopt, true}};
    EXPECT_EQ(m.summaryLine(),
              "Este computador \xE2\x86\x92 Roteador \xE2\x86\x92 (rota não medida) \xE2\x86\x92 PC do Probe");
    m.segments[1].inferred = false;  // a traced hop's stretch
    EXPECT_EQ(m.summaryLine(), "Este computador \xE2\x86\x92 Roteador \xE2\x86\x92 PC do Probe");
}

TEST(PathMapJSON, RoundTripsThroughTheStore) {
    testing::TempFolder folder;
    for (const auto& map : {fullMap(), bareMap()}) {
        JSONStore<PathMap> store(folder.path(), "map.json", PathMap{});
        store.save(map);
        EXPECT_EQ(store.load(), map);
    }
}

TEST(PathMapJSON, AbsentOptionalsAreLeftOut) {
    const json j = bareMap();
    EXPECT_FALSE(j.contains("toGateway"));
    EXPECT_FALSE(j.contains("toProbe"));
    EXPECT_FALSE(j.contains("wired"));
    for (const char* key : {"name", "address"}) EXPECT_FALSE(j["nodes"][0].contains(key));
    for (const char* key : {"headline", "quality", "note"}) EXPECT_FALSE(j["segments"][0].contains(key));
    EXPECT_EQ(j["date"], "2026-01-01T00:00:00Z");
    // Null reads as absent.
    json withNulls = j;
    withNulls["toProbe"] = nullptr;
    withNulls["nodes"][0]["name"] = nullptr;
    EXPECT_EQ(withNulls.get<PathMap>(), bareMap());
}

TEST(PathMapJSON, OneFlippedValueFailsTheWholeMap) {
    const json good = fullMap();
    struct Flip {
        const char* what;
        std::function<void(json&)> apply;
    };
    const std::vector<Flip> flips{
        {"singular kind", [](json& j) { j["nodes"][1]["kind"] = "switch"; }},
        {"quality 5", [](json& j) { j["segments"][0]["quality"] = 5; }},
        {"unknown medium", [](json& j) { j["segments"][0]["medium"] = "fiber"; }},
        {"missing title", [](json& j) { j["nodes"][0].erase("title"); }},
        {"null required", [](json& j) { j["probeName"] = nullptr; }},
        {"fraction for integer", [](json& j) { j["toProbe"]["sent"] = 1.5; }},
        {"text for number", [](json& j) { j["wired"]["slopeNsPerByte"] = "1"; }},
        {"missing date", [](json& j) { j.erase("date"); }},
        {"detail without value", [](json& j) { j["nodes"][0]["details"][0].erase("value"); }},
    };
    for (const auto& flip : flips) {
        json j = good;
        flip.apply(j);
        EXPECT_ANY_THROW((void)j.get<PathMap>()) << flip.what;
    }
    EXPECT_EQ(good.get<PathMap>(), fullMap());
}

}  // namespace
}  // namespace kestrava
