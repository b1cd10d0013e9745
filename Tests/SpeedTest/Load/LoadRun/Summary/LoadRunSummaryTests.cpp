#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "LanCore/Storage/JSONStore.hpp"
#include "SpeedTest/Load/LoadRun/Summary/RunRecords.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava {
namespace {

using json = nlohmann::json;
using testing::bareRun;
using testing::fullRun;

TEST(LoadRunSummary, DerivedFigures) {
    auto r = bareRun();
    EXPECT_FALSE(r.failureRatePercent());
    r.attempts = 1000;
    r.failures.refused = 20;
    r.failures.reset = 50;
    EXPECT_DOUBLE_EQ(*r.failureRatePercent(), 2);
    // Time-outs counted after the last attempts never make it more than all of them.
    auto late = r;
    late.attempts = 10;
    EXPECT_DOUBLE_EQ(*late.failureRatePercent(), 100);
    EXPECT_EQ(r.peakRate(), 0);
    // The rate reached is the busiest second's accepted connections, of the
    // load alone: not its attempts, nor the fill's control group.
    for (double a : {10.4, 12.5, 12.49}) {
        LoadSample s;
        s.stage = LoadStage::load;
        s.level = 20;
        s.attempts = 20;
        s.accepted = a;
        r.samples.push_back(s);
    }
    LoadSample control;
    control.stage = LoadStage::filling;
    control.attempts = control.accepted = 100;
    r.samples.push_back(control);
    LoadSample older;  // no stage: a load second when it has a level
    older.level = 20;
    older.accepted = 14.4;
    r.samples.push_back(older);
    EXPECT_EQ(r.peakRate(), 14);
    r.samples.pop_back();
    EXPECT_EQ(r.peakRate(), 13);
    r.peakLevel = 10000;
    EXPECT_EQ(r.title(), "Conexões simultâneas até 10.000 conexões");
    r.settings.mode = LoadModeChoice::churn;
    r.peakLevel = 1500;
    EXPECT_EQ(r.title(), "Conexões por segundo até 1.500 conexões/s");
}

TEST(LoadRunSummary, StatisticsAndPathRebuiltWhenNotStored) {
    auto stored = fullRun();
    auto rebuilt = stored;
    rebuilt.downloadStats.reset();
    rebuilt.uploadStats.reset();
    rebuilt.pathData.reset();
    EXPECT_EQ(rebuilt.rateStats(), stored.rateStats());
    ASSERT_EQ(stored.rateStats().size(), 2u);
    EXPECT_EQ(stored.rateStats()[0].direction, load::LoadStreamDirection::download);
    ASSERT_TRUE(rebuilt.loadPath());
    EXPECT_EQ(rebuilt.loadPath(), stored.loadPath());
    EXPECT_EQ(stored.loadPath()->target, 3000);
    EXPECT_EQ(stored.loadPath()->unit, "conexões");
    // Stored statistics are used as stored.
    auto tampered = stored;
    tampered.downloadStats->meanMbps = 1;
    EXPECT_EQ(tampered.rateStats()[0].meanMbps, 1);
    // Without background and without stage, the list is shorter, never padded.
    auto plain = bareRun();
    EXPECT_TRUE(plain.rateStats().empty());
    EXPECT_FALSE(plain.loadPath());
}

TEST(LoadRunSummary, Downsample) {
    auto series = [](int n) {
        std::vector<LoadSample> out;
        for (int i = 0; i < n; ++i) {
            LoadSample s;
            s.t = i;
            s.level = i;
            s.active = 100 - i;
            s.attempts = i;
            s.closedByApp = i;
            s.failures.refused = 1;
            s.echoSent = 2;
            s.echoP95Ms = i == 1 ? std::optional<double>(9) : std::nullopt;
            out.push_back(s);
        }
        return out;
    };
    EXPECT_EQ(LoadRunSummary::downsample(series(1800), 1800).size(), 1800u);
    EXPECT_EQ(LoadRunSummary::downsample(series(10), 0).size(), 10u);
    EXPECT_EQ(LoadRunSummary::downsample(series(2000), 1800).size(), 1000u);
    const auto merged = LoadRunSummary::downsample(series(5), 2);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].t, 2);
    EXPECT_EQ(merged[0].level, 2);
    EXPECT_EQ(merged[0].active, 100);
    EXPECT_EQ(merged[0].attempts, 1);     // mean of 0, 1, 2
    EXPECT_EQ(merged[0].closedByApp, 2);  // the last second's
    EXPECT_EQ(merged[0].failures.refused, 3u);
    EXPECT_EQ(merged[0].echoSent, 6);
    EXPECT_EQ(merged[0].echoP95Ms, 9);
    EXPECT_EQ(merged[1].t, 4);
    EXPECT_EQ(merged[1].attempts, 3.5);
    EXPECT_FALSE(merged[1].echoP95Ms);
}

TEST(LoadRunSummary, RoundTripsThroughTheStore) {
    testing::TempFolder folder;
    JSONStore<std::vector<LoadRunSummary>> store(folder.path(), "runs.json", {});
    const std::vector<LoadRunSummary> runs{fullRun(), bareRun()};
    store.save(runs);
    EXPECT_EQ(store.load(), runs);
    const json bare = bareRun();
    EXPECT_EQ(bare.size(), 19u);
    EXPECT_EQ(json(fullRun()).size(), 52u);
}

// Records stored while every event had the nil id read back whole, each event
// with an id of its own that stays the same from one read to the next.
TEST(LoadRunSummary, EventsStoredWithoutTheirOwnIdsGetOne) {
    auto run = fullRun();
    run.events = {LoadEvent(0, LoadEvent::Kind::info, "Início."), LoadEvent(1, LoadEvent::Kind::step, "Rampa."),
                  LoadEvent(2, LoadEvent::Kind::stable, "Sustentado."), LoadEvent(3, LoadEvent::Kind::info, "Fim.")};
    json stored = run;
    const std::string nil = "00000000-0000-0000-0000-000000000000";
    stored["events"][0]["id"] = nil;
    stored["events"][1]["id"] = nil;
    stored["events"][3]["id"] = stored["events"][2]["id"];
    const auto read = stored.get<LoadRunSummary>();
    ASSERT_EQ(read.events.size(), 4u);
    std::set<Uuid> ids;
    for (std::size_t i = 0; i < read.events.size(); ++i) {
        EXPECT_EQ(read.events[i].t, run.events[i].t);
        EXPECT_EQ(read.events[i].kind, run.events[i].kind);
        EXPECT_EQ(read.events[i].text, run.events[i].text);
        EXPECT_NE(read.events[i].id, Uuid{});
        ids.insert(read.events[i].id);
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(read.events[2].id, run.events[2].id) << "the first holder of an id keeps it";
    EXPECT_EQ(stored.get<LoadRunSummary>(), read);
    EXPECT_EQ(json(read).get<LoadRunSummary>(), read);
    // Another run's events with the same stored ids get other ones.
    json another = stored;
    another["id"] = Uuid::random();
    const auto second = another.get<LoadRunSummary>();
    for (const auto& e : second.events) EXPECT_FALSE(ids.contains(e.id) && e.id != run.events[2].id);
}

TEST(LoadRunSummary, StrictReading) {
    const json good = fullRun();
    const auto bare = bareRun();
    json nulls = bare;
    nulls["pathMap"] = nullptr;
    nulls["origin"] = nullptr;
    EXPECT_EQ(nulls.get<LoadRunSummary>(), bare);
    // Keys the record does not hold are ignored: a record that kept its idle
    // echo count reads as the same run, and writes without it.
    json counted = good;
    counted["idleEchoSent"] = 151;
    EXPECT_EQ(counted.get<LoadRunSummary>(), good.get<LoadRunSummary>());
    EXPECT_FALSE(json(counted.get<LoadRunSummary>()).contains("idleEchoSent"));
    // The settings inside are read tolerantly.
    json lenient = good;
    lenient["settings"]["rampStep"] = "muitos";
    EXPECT_EQ(lenient.get<LoadRunSummary>().settings.rampStep, 100);

    const std::vector<std::pair<const char*, std::function<void(json&)>>> flips{
        {"missing samples", [](json& j) { j.erase("samples"); }},
        {"null attempts", [](json& j) { j["attempts"] = nullptr; }},
        {"negative counter", [](json& j) { j["bytesSent"] = -1; }},
        {"fraction counter", [](json& j) { j["responses"] = 1.5; }},
        {"bad end reason", [](json& j) { j["endReason"] = "crash"; }},
        {"bad uuid", [](json& j) { j["id"] = "1234"; }},
        {"sample stage ramp", [](json& j) { j["samples"][0]["stage"] = "ramp"; }},
        {"event kind switch", [](json& j) { j["events"][0]["kind"] = "switch"; }},
        {"map quality 5", [](json& j) { j["pathMap"]["segments"][0]["quality"] = 5; }},
        {"local limit", [](json& j) { j["localLimit"] = "memory"; }},
        {"panel mode", [](json& j) { j["panelMode"] = "simple"; }},
        {"settings not an object", [](json& j) { j["settings"] = 3; }},
        {"path data", [](json& j) { j["pathData"].erase("reference"); }},
    };
    for (const auto& [what, apply] : flips) {
        json j = good;
        apply(j);
        EXPECT_ANY_THROW((void)j.get<LoadRunSummary>()) << what;
    }
}

}  // namespace
}  // namespace kestrava
