#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LanCore/Storage/JSONStore.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadBreakingPoint.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava {
namespace {

using json = nlohmann::json;

LoadSample fullSample() {
    LoadSample s;
    s.t = 12.5;
    s.level = 300;
    s.active = 298;
    s.opening = 2;
    s.attempts = 40;
    s.accepted = 39.5;
    s.closedByApp = 1;
    s.responses = 60;
    s.failures.refused = 3;
    s.failures.stalled = 1;
    s.rxMbps = 100.25;
    s.txMbps = 3;
    s.connectMs = load::LatencySummary{10, 1, 2, 2, 3, 4, 5, 6};
    s.acceptMs = load::LatencySummary{9, 1, 2, 2, 3, 4, 5, 7};
    s.responseMs = load::LatencySummary{60, 1, 3, 2, 5, 8, 9, 12};
    s.checkMs = load::LatencySummary{1, 1, 1, 1, 1, 1, 1, 1};
    s.echoMs = 1.5;
    s.echoP95Ms = 3.25;
    s.echoSent = 10;
    s.echoLost = 1;
    s.probeActive = 290;
    s.probeCPU = 41;
    s.probeMemoryMB = 120;
    s.macCPU = 20;
    s.backgroundRxMbps = 80;
    s.backgroundTxMbps = 2;
    s.stage = LoadStage::load;
    return s;
}

TEST(LoadSample, DerivedValues) {
    LoadSample s;
    EXPECT_FALSE(s.echoLossPercent());
    s.echoSent = 10;
    s.echoLost = 1;
    EXPECT_DOUBLE_EQ(*s.echoLossPercent(), 10);
    s.failures.refused = 3;
    s.failures.reset = 2;
    EXPECT_EQ(s.failuresPerSecond(), 5);
    EXPECT_EQ(title(LoadStage::load), "Bombardeio");
    EXPECT_EQ(title(LoadStage::filling), "Enchendo a rede");
}

TEST(LoadSample, RoundTripsThroughTheStoreWithAndWithoutOptionals) {
    testing::TempFolder folder;
    JSONStore<std::vector<LoadSample>> store(folder.path(), "samples.json", {});
    const std::vector<LoadSample> samples{fullSample(), LoadSample{}};
    store.save(samples);
    EXPECT_EQ(store.load(), samples);

    const json bare = LoadSample{};
    EXPECT_EQ(bare.size(), 13u);
    for (const char* key : {"t", "level", "active", "opening", "attempts", "accepted", "closedByApp", "responses",
                            "failures", "rxMbps", "txMbps", "echoSent", "echoLost"})
        EXPECT_TRUE(bare.contains(key)) << key;
    EXPECT_EQ(json(fullSample()).size(), 26u);
}

TEST(LoadSample, StrictReading) {
    const json good = fullSample();
    json noStage = good;
    noStage.erase("stage");
    EXPECT_FALSE(noStage.get<LoadSample>().stage);
    json nullEcho = good;
    nullEcho["echoMs"] = nullptr;
    EXPECT_FALSE(nullEcho.get<LoadSample>().echoMs);

    const std::vector<std::pair<const char*, std::function<void(json&)>>> flips{
        {"stage ramp", [](json& j) { j["stage"] = "ramp"; }},
        {"missing level", [](json& j) { j.erase("level"); }},
        {"null t", [](json& j) { j["t"] = nullptr; }},
        {"fraction for integer", [](json& j) { j["active"] = 2.5; }},
        {"text for number", [](json& j) { j["rxMbps"] = "1"; }},
        {"counter missing", [](json& j) { j["failures"].erase("other"); }},
        {"latency key missing", [](json& j) { j["connectMs"].erase("p99Ms"); }},
    };
    for (const auto& [what, apply] : flips) {
        json j = good;
        apply(j);
        EXPECT_ANY_THROW((void)j.get<LoadSample>()) << what;
    }
}

TEST(LoadEvent, IdentityAndStrictReading) {
    const LoadEvent a(5, LoadEvent::Kind::step, "Rampa: 200 conexões.");
    const LoadEvent b(5, LoadEvent::Kind::step, "Rampa: 200 conexões.");
    EXPECT_NE(a, b);
    // However an event is made, it has an id of its own.
    const LoadEvent blank, other;
    EXPECT_NE(blank.id, Uuid{});
    EXPECT_NE(blank.id, other.id);
    testing::TempFolder folder;
    JSONStore<std::vector<LoadEvent>> store(folder.path(), "events.json", {});
    store.save({a, b});
    EXPECT_EQ(store.load(), (std::vector<LoadEvent>{a, b}));

    const json good = a;
    const std::vector<std::pair<const char*, std::function<void(json&)>>> flips{
        {"bad uuid", [](json& j) { j["id"] = "not-a-uuid"; }},
        {"kind switch", [](json& j) { j["kind"] = "switch"; }},
        {"missing text", [](json& j) { j.erase("text"); }},
        {"missing t", [](json& j) { j.erase("t"); }},
    };
    for (const auto& [what, apply] : flips) {
        json j = good;
        apply(j);
        EXPECT_ANY_THROW((void)j.get<LoadEvent>()) << what;
    }
}

TEST(LoadBreakingPoint, RoundTripAndRequiredKeys) {
    const LoadBreakingPoint p{42.0, 300, "falhas ao abrir 4,0% (limite do probe)"};
    const json j = p;
    EXPECT_EQ(j.get<LoadBreakingPoint>(), p);
    for (const char* key : {"t", "level", "cause"}) {
        json broken = j;
        broken.erase(key);
        EXPECT_ANY_THROW((void)broken.get<LoadBreakingPoint>()) << key;
    }
}

}  // namespace
}  // namespace kestrava
