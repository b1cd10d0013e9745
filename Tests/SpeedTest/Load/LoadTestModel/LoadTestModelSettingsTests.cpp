#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LoadTestModelFixture.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadRunError.hpp"

namespace kestrava::testing {
namespace {

using Model = LoadTestModel;

class LoadTestModelSettingsTest : public ::testing::Test, public LoadModelFixture {};

TEST_F(LoadTestModelSettingsTest, PanelSettingsComeBackInASecondModel) {
    int settingsSeen = 0;
    int levelSeen = 0;
    model->observe(Model::Property::settings, [&] { ++settingsSeen; });
    model->observe(Model::Property::level, [&] { ++levelSeen; });
    model->setPanelMode(LoadPanelMode::expert);
    LoadSettings s = model->settings();
    s.connections = 750;
    s.traffic = LoadTrafficChoice::requests;
    s.backgroundPercent = 60;
    model->setSettings(s);
    EXPECT_EQ(settingsSeen, 1);
    EXPECT_EQ(model->level(), 750) << "the idle level follows the Expert target";
    model->setSettings(s);
    EXPECT_EQ(settingsSeen, 1) << "an equal value changes nothing";
    model->addToTarget(5000);
    EXPECT_EQ(model->normalTarget(), 15000);

    model.reset();
    history.reset();
    remake();
    EXPECT_EQ(model->panelMode(), LoadPanelMode::expert);
    EXPECT_EQ(model->settings(), s);
    EXPECT_EQ(model->runSettings(), s);
    EXPECT_EQ(model->normalTarget(), 15000);
    EXPECT_EQ(defaults.string(Model::panelModeKey), "expert");
    (void)levelSeen;
}

TEST_F(LoadTestModelSettingsTest, GarbageGivesTheDefaultsAndWritesNothing) {
    defaults.setData(Model::settingsKey, std::string("{ not json"));
    defaults.set(Model::panelModeKey, "Expert");
    defaults.set(Model::normalTargetKey, std::int64_t{-4});
    remake();
    EXPECT_EQ(model->settings(), LoadSettings());
    EXPECT_EQ(model->panelMode(), LoadPanelMode::normal);
    EXPECT_EQ(model->normalTarget(), 10000);
    EXPECT_EQ(defaults.data(Model::settingsKey),
              UserDefaults::Data({'{', ' ', 'n', 'o', 't', ' ', 'j', 's', 'o', 'n'}));
    EXPECT_EQ(defaults.string(Model::panelModeKey), "Expert");
    EXPECT_EQ(defaults.integer(Model::normalTargetKey), -4);

    defaults.setData(Model::settingsKey, std::string("[1,2]"));
    defaults.set(Model::normalTargetKey, std::int64_t{500});
    remake();
    EXPECT_EQ(model->settings(), LoadSettings());
    EXPECT_EQ(model->normalTarget(), 500);
    // The same panel again is still written.
    defaults.remove(Model::panelModeKey);
    model->setPanelMode(LoadPanelMode::normal);
    EXPECT_EQ(defaults.string(Model::panelModeKey), "normal");
}

TEST_F(LoadTestModelSettingsTest, StartIssues) {
    NetworkContext context;
    context.displayName = "Wi-Fi";
    context.interfaceName = "wlan0";
    const auto probe = [](IPv4Address address, std::optional<std::vector<std::string>> features, bool busy = false,
                          std::optional<std::string> version = std::nullopt) {
        DiscoveredProbe p;
        p.address = address;
        p.tcpPort = 47474;
        p.features = std::move(features);
        p.busy = busy;
        p.version = std::move(version);
        return p;
    };
    const std::vector<std::string> load{"load", "peer"};
    const std::string local = "O Bombardeio só funciona com Probes na rede local.";
    const struct {
        std::optional<DiscoveredProbe> probe;
        bool context;
        std::optional<std::string> issue;
    } cases[] = {
        {std::nullopt, false, "Sem rede: escolha uma interface conectada."},
        {std::nullopt, true, "Escolha o Probe de destino."},
        {probe(IPv4Address(8, 8, 4, 4), load, true), true, "O Probe está ocupado com outro teste."},
        {probe(IPv4Address(100, 64, 1, 2), load), true, local},
        {probe(IPv4Address(172, 32, 0, 1), load), true, local},
        {probe(IPv4Address(169, 254, 10, 1), load), true, std::nullopt},
        {probe(IPv4Address(172, 31, 255, 255), load), true, std::nullopt},
        {probe(IPv4Address(127, 0, 0, 1), load), true, std::nullopt},
        {probe(IPv4Address(10, 1, 2, 3), load), true, std::nullopt},
        {probe(IPv4Address(192, 168, 0, 9), load), true, std::nullopt},
        {probe(IPv4Address(8, 8, 8, 8), std::vector<std::string>{"peer"}, false, "1.0.4"), true,
         "Este Probe (versão 1.0.4) não tem o Bombardeio: instale o Kestrava Probe 1.1.0 ou mais novo nele."},
        {probe(IPv4Address(10, 0, 0, 2), std::nullopt), true,
         "Este Probe (versão 1.0.0) não tem o Bombardeio: instale o Kestrava Probe 1.1.0 ou mais novo nele."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Model::startIssue(c.probe, c.context ? std::optional<NetworkContext>(context) : std::nullopt),
                  c.issue)
            << (c.probe ? c.probe->address.description() : "no probe");
    }
    // start checks the address again and refuses one outside the local network.
    model->start(probe(IPv4Address(100, 64, 1, 2), load), std::nullopt, context);
    EXPECT_EQ(model->state(), Model::RunState::idle);
    ASSERT_TRUE(model->problem());
    EXPECT_EQ(model->problem()->kind, Model::Problem::Kind::forbidden);
    EXPECT_EQ(model->problem()->message, local);
    EXPECT_EQ(inhibitor->counts->begun, 0);
}

TEST_F(LoadTestModelSettingsTest, ProblemsOfFailures) {
    using K = Model::Problem::Kind;
    const struct {
        ProbeFailure failure;
        K kind;
        std::string title;
        std::optional<std::string> message;
    } cases[] = {
        {ProbeFailure::refused("127.0.0.1"), K::unreachable, "Não deu para falar com o Probe", std::nullopt},
        {ProbeFailure::timeout("127.0.0.1"), K::unreachable, "Não deu para falar com o Probe", std::nullopt},
        {ProbeFailure::busy("ocupado"), K::busy, "O Probe está ocupado", std::nullopt},
        {ProbeFailure::probeError("forbidden", std::nullopt), K::forbidden, "O Probe recusou o Bombardeio",
         "O Bombardeio só é aceito de endereços de rede local."},
        {ProbeFailure::probeError("forbidden", "Só na LAN."), K::forbidden, "O Probe recusou o Bombardeio",
         "Só na LAN."},
        {ProbeFailure::probeError("busy", "x"), K::other, "O Bombardeio parou", std::nullopt},
        {ProbeFailure::closed(), K::other, "O Bombardeio parou", std::nullopt},
        {ProbeFailure::noResponse("início do Bombardeio"), K::other, "O Bombardeio parou", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto p = Model::problem(c.failure);
        EXPECT_EQ(p.kind, c.kind) << c.failure.what();
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.message, c.message.value_or(c.failure.errorDescription()));
    }
    const auto outdated = Model::outdatedProblem(std::nullopt);
    EXPECT_EQ(outdated.kind, K::outdatedProbe);
    EXPECT_EQ(outdated.title, "Atualize o Kestrava Probe");
    EXPECT_EQ(outdated.message,
              "O Probe desse PC (versão 1.0.0) não tem o Bombardeio. Instale o Kestrava Probe 1.1.0 "
              "ou mais novo nele e tente de novo.");
}

TEST_F(LoadTestModelSettingsTest, ControlsBetweenRuns) {
    model->setLevel(-5);
    EXPECT_EQ(model->level(), 0);
    EXPECT_EQ(model->settings().connections, 0);
    LoadSettings churn = model->settings();
    churn.mode = LoadModeChoice::churn;
    model->setSettings(churn);
    model->setLevel(9000);
    EXPECT_EQ(model->level(), 5000);
    EXPECT_EQ(model->settings().churnPerSecond, 5000);
    churn.mode = LoadModeChoice::concurrent;
    churn.connections = 50;
    churn.churnPerSecond = 5000;
    model->setSettings(churn);
    model->bump(-100);
    EXPECT_EQ(model->level(), 0);
    EXPECT_EQ(model->settings().connections, 0);
    const auto stored = nlohmann::json::parse(defaults.data(Model::settingsKey).value());
    EXPECT_EQ(stored["connections"], 0);

    model->addToTarget(-9500);
    EXPECT_EQ(model->normalTarget(), 1000);
    model->addToTarget(49000);
    EXPECT_EQ(model->normalTarget(), model->maxConnections());
    EXPECT_EQ(defaults.integer(Model::normalTargetKey), model->maxConnections());

    model->stop();
    model->pauseRamp();
    EXPECT_TRUE(model->rampPaused());
    EXPECT_TRUE(model->events().empty());
    model->resumeRamp();
    EXPECT_FALSE(model->rampPaused());

    LoadRunSummary stored1;
    stored1.endReason = LoadEndReason::time;
    model->showSummary(stored1);
    EXPECT_EQ(model->lastSummary(), stored1);
    EXPECT_TRUE(model->summaryIsFromHistory());
    EXPECT_FALSE(model->hasFreshResult());
    EXPECT_EQ(model->displaySettings(), LoadSettings::normal(model->normalTarget()));

    EXPECT_EQ(Model::maxSecondsFor(0), 86400);
    EXPECT_EQ(Model::maxSecondsFor(10), 690);
    EXPECT_EQ(Model::maxSecondsFor(1438), 86370);
    EXPECT_EQ(Model::maxSecondsFor(1439), 86400);
    EXPECT_EQ(Model::maxSecondsFor(std::numeric_limits<std::int64_t>::max()), 86400);
}

}  // namespace
}  // namespace kestrava::testing
