#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LanCore/Storage/JSONStore.hpp"
#include "SpeedTest/Load/LoadSettings/LoadPanelMode.hpp"
#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"
#include "SpeedTest/Load/LoadSettings/LoadStreamDirectionTexts.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava {
namespace {

using json = nlohmann::json;
using load::LoadPlan;
using load::LoadStreamDirection;

TEST(LoadSettings, PlanPerLevelAndMode) {
    LoadSettings s;
    EXPECT_EQ(s.plan(0), LoadPlan::idle());
    EXPECT_EQ(s.plan(-5), LoadPlan::idle());
    EXPECT_EQ(s.plan(300), LoadPlan::concurrent(300, 200, load::LoadTraffic::hold(10)));
    s.traffic = LoadTrafficChoice::requests;
    EXPECT_EQ(s.plan(1), LoadPlan::concurrent(1, 200, load::LoadTraffic::requests(1.0, 64, 1024)));
    s.traffic = LoadTrafficChoice::stream;
    s.streamKbps = 0;
    EXPECT_EQ(s.plan(1), LoadPlan::concurrent(1, 200, load::LoadTraffic::stream(LoadStreamDirection::download, 0)));
    s.mode = LoadModeChoice::churn;
    s.churnResponseBytes = 4096;
    EXPECT_EQ(s.plan(0), LoadPlan::idle());
    EXPECT_EQ(s.plan(30), LoadPlan::churn(30, 64, 4096));
}

TEST(LoadSettings, LevelRangeAndTime) {
    LoadSettings s;
    EXPECT_EQ(s.levelRange(0), (std::pair<std::int64_t, std::int64_t>{0, 1}));
    EXPECT_EQ(s.levelRange(7000).second, 7000);
    EXPECT_EQ(s.quickSteps(), (std::vector<std::int64_t>{10, 100, 1000}));
    s.mode = LoadModeChoice::churn;
    EXPECT_EQ(s.levelRange(7).second, 5000);
    EXPECT_EQ(s.quickSteps(), (std::vector<std::int64_t>{10, 50, 100}));
    s.setLevel(300);
    EXPECT_EQ(s.churnPerSecond, 300);
    EXPECT_EQ(s.connections, 100);
    EXPECT_EQ(s.level(), 300);
    for (auto [minutes, seconds] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 86400}, {-3, 86400}, {30, 1800}, {std::numeric_limits<std::int64_t>::max(), 9223372036854775800}}) {
        s.maxMinutes = minutes;
        EXPECT_EQ(s.maxSeconds(), seconds) << minutes;
    }
}

TEST(LoadSettings, NormalPreset) {
    auto small = LoadSettings::normal(500);
    EXPECT_EQ(small.connections, 500);
    EXPECT_EQ(small.rampLimit, 500);
    auto large = LoadSettings::normal(20000);
    EXPECT_EQ(large.connections, 1000);
    EXPECT_EQ(large.rampLimit, 20000);
    EXPECT_EQ(large.stopAction, LoadStopAction::mark);
    EXPECT_EQ(large.maxSeconds(), 86400);
    EXPECT_EQ(large.traffic, LoadTrafficChoice::requests);
    EXPECT_EQ(large.requestsPerSecond, 0.2);
}

TEST(LoadSettings, SummaryTexts) {
    LoadSettings s;
    EXPECT_EQ(s.summary(),
              "Conexões simultâneas · só abertas, verificadas a cada 10 s · rede a 80% do pico (os dois sentidos)");
    s.backgroundEnabled = false;
    s.traffic = LoadTrafficChoice::stream;
    s.streamKbps = 0;
    EXPECT_EQ(s.summary(), "Conexões simultâneas · fluxo Probe → computador sem limite");
    s.streamKbps = 5000;
    s.streamDirection = LoadStreamDirection::upload;
    EXPECT_EQ(s.summary(), "Conexões simultâneas · fluxo computador → Probe de 5 Mbit/s por conexão");
    s.traffic = LoadTrafficChoice::requests;
    s.requestsPerSecond = 0.2;
    EXPECT_EQ(s.summary(), "Conexões simultâneas · 0,2 requisição/s por conexão, resposta de 1 kB");
    s.mode = LoadModeChoice::churn;
    s.backgroundEnabled = true;
    s.backgroundDirection = LoadStreamDirection::download;
    EXPECT_EQ(s.summary(),
              "Conexões por segundo · cada uma faz uma requisição (resposta de 1 kB) e fecha · rede a 80% do pico "
              "(download)");
    EXPECT_EQ(LoadStreamDirectionTexts::title(LoadStreamDirection::both), "Os dois");
    EXPECT_EQ(LoadStreamDirectionTexts::label(LoadStreamDirection::both), "nos dois sentidos");
    EXPECT_EQ(title(LoadPanelMode::expert), "Expert");
    EXPECT_EQ(unit(LoadModeChoice::churn), "conexões/s");
}

TEST(LoadSettings, RoundTripsThroughTheStore) {
    testing::TempFolder folder;
    LoadSettings s = LoadSettings::normal(1234);
    s.mode = LoadModeChoice::churn;
    s.latencyMs = 37.5;
    s.backgroundDirection = LoadStreamDirection::upload;
    s.backgroundEnabled = false;
    JSONStore<LoadSettings> store(folder.path(), "settings.json", LoadSettings{});
    store.save(s);
    EXPECT_EQ(store.load(), s);
    const json j = s;
    EXPECT_EQ(j.size(), 27u);
}

TEST(LoadSettings, DamagedKeysTakeTheirOwnDefaults) {
    const json damaged = {{"mode", "churn"},     {"connections", "muitas"}, {"stopAction", "explodir"},
                          {"rampStep", 1.5},     {"rampLimit", 1e30},       {"latencyMs", nullptr},
                          {"openPerSecond", -7}, {"failurePercent", 7},     {"unknown", 1}};
    const auto s = damaged.get<LoadSettings>();
    LoadSettings want;
    want.mode = LoadModeChoice::churn;
    want.backgroundEnabled = false;
    want.openPerSecond = -7;    // taken over unchanged
    want.failurePercent = 7.0;  // an integer is a fine double
    EXPECT_EQ(s, want);

    LoadSettings fresh;
    fresh.backgroundEnabled = false;
    EXPECT_EQ(json::object().get<LoadSettings>(), fresh);
    EXPECT_ANY_THROW((void)json::array().get<LoadSettings>());
}

}  // namespace
}  // namespace kestrava
