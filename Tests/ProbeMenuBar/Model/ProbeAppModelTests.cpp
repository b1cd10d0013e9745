// The model's derived figures and commands.
#include "ModelFixture.hpp"

#include "LanCore/Interfaces/SystemSettings.hpp"
#include "ProbeServer/Status/RecentTestsStore.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"

#include <algorithm>

namespace kestrava::testing {
namespace {

using Severity = ProbeAppIssue::Severity;

class ProbeAppModelTest : public ModelFixture {};

TEST_F(ProbeAppModelTest, ConstructionReadsTheWelcomeFlagVersionAndInstallFolder) {
    auto env = environment();
    env.version.clear();
    env.executable = (folder / "build" / "kestrava-probe").string();
    makeModel(std::nullopt, env);
    EXPECT_EQ(model->version(), "1.0.0");
    EXPECT_EQ(model->server().configuration().version, "1.0.0");
    EXPECT_EQ(model->server().configuration().port, 47474);
    EXPECT_EQ(model->server().configuration().udpBufferBytes, 4 * 1024 * 1024);
    EXPECT_EQ(model->server().configuration().idleTimeout, 60);
    EXPECT_EQ(model->server().configuration().loadKeepaliveTimeout, 6);
    EXPECT_TRUE(std::dynamic_pointer_cast<NativePeerOrigin>(model->server().configuration().peerOrigin))
        << "a missing peer provider becomes the probe-to-probe origin";
    EXPECT_TRUE(model->needsWelcome());
    EXPECT_FALSE(model->isInApplications());
    EXPECT_EQ(model->logURL(), folder / "logs" / "probe.log");
    EXPECT_EQ(model->serverState(), ProbeAppServerState::starting());
    EXPECT_EQ(model->status(), ProbeServerStatus{});

    auto issues = model->issues();
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].id, "install");
    EXPECT_EQ(issues[0].severity, Severity::attention);
    EXPECT_EQ(issues[0].action, ProbeAppIssue::Action::revealInFinder);
    EXPECT_FALSE(model->hasProblem());
    model->perform(ProbeAppIssue::Action::revealInFinder);
    EXPECT_EQ(opened, std::vector<std::string>{(folder / "build").string()});
    const LocalNetworkState installed{LocalNetworkState::Value::unknown, true};
    EXPECT_EQ(model->localNetwork().message(), installed.message() + LocalNetworkState::installationSentence());

    model->completeWelcome();
    EXPECT_FALSE(model->needsWelcome());
    model.reset();
    UserDefaults reread(defaults->file());
    EXPECT_EQ(reread.boolean(ProbeAppModel::welcomeCompletedKey), true);
    defaults = std::make_unique<UserDefaults>(defaults->file());
    makeModel(std::nullopt, environment());
    EXPECT_FALSE(model->needsWelcome());
    EXPECT_EQ(model->server().configuration().version, "2.3.4");
}

TEST_F(ProbeAppModelTest, AHandedConfigurationKeepsItsValuesButTheVersion) {
    auto c = loopbackConfiguration(5555);
    c.version = "0.0.1";
    c.idleTimeout = 12;
    c.loadMaxConnections = 100;
    makeModel(c, environment());
    EXPECT_EQ(model->server().configuration().version, "2.3.4");
    EXPECT_EQ(model->server().configuration().port, 5555);
    EXPECT_EQ(model->server().configuration().idleTimeout, 12);
    EXPECT_EQ(model->server().configuration().loadMaxConnections, 100);
    EXPECT_EQ(model->port(), 5555);
}

TEST_F(ProbeAppModelTest, UnreadableStoredTestsAreIgnoredAndLeftAsTheyWere) {
    defaults->setData(RecentTestsStore::defaultsKey, std::string("{ não é json"));
    makeModel();
    EXPECT_TRUE(model->status().recent.empty());
    EXPECT_FALSE(model->status().last);
    auto stored = defaults->data(RecentTestsStore::defaultsKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), "{ não é json");
}

TEST_F(ProbeAppModelTest, LoginItemStatesIssuesAndLogLines) {
    makeModel();
    loginService->current = LoginItemService::Status::requiresApproval;
    model->refreshLoginItem();
    EXPECT_EQ(model->loginItem(), LoginItemState::requiresApproval);
    auto issues = model->issues();
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].id, "login");
    EXPECT_EQ(issues[0].severity, Severity::info);
    EXPECT_EQ(issues[0].title, "Aprove \"Abrir ao iniciar sessão\"");
    model->perform(ProbeAppIssue::Action::openLoginItems);
    EXPECT_EQ(loginService->settingsOpened, 1);

    loginService->current = LoginItemService::Status::notRegistered;
    model->setLoginItem(true);
    EXPECT_EQ(model->loginItem(), LoginItemState::enabled);
    EXPECT_FALSE(model->loginItemError());
    model->setLoginItem(false);
    EXPECT_EQ(model->loginItem(), LoginItemState::disabled);
    auto text = logText();
    EXPECT_NE(text.find("Abrir ao iniciar sessão: ligado"), std::string::npos);
    EXPECT_NE(text.find("Abrir ao iniciar sessão: desligado"), std::string::npos);
}

TEST_F(ProbeAppModelTest, FirewallIssuesBySeverity) {
    struct Case {
        FirewallStatus status;
        std::optional<Severity> severity;
    };
    const Case cases[] = {
        {firewallStatus(FirewallStatus::Global::off, std::nullopt, FirewallStatus::AppRule::unknown), std::nullopt},
        {firewallStatus(FirewallStatus::Global::on, false, FirewallStatus::AppRule::allowed), std::nullopt},
        {firewallStatus(FirewallStatus::Global::on, true, FirewallStatus::AppRule::allowed), Severity::problem},
        {firewallStatus(FirewallStatus::Global::on, false, FirewallStatus::AppRule::blocked), Severity::problem},
        {firewallStatus(FirewallStatus::Global::on, false, FirewallStatus::AppRule::notListed), Severity::info},
        {firewallStatus(FirewallStatus::Global::unknown, std::nullopt, FirewallStatus::AppRule::unknown),
         Severity::info},
    };
    for (const Case& c : cases) {
        firewallAnswers = {c.status};
        makeModel();
        int notified = 0;
        QObject::connect(model.get(), &ProbeAppModel::firewallChanged, [&] { ++notified; });
        model->verifyFirewall();
        queue.drain();
        model->checkFirewall();
        queue.drain();
        EXPECT_EQ(notified, 1);
        auto issues = model->issues();
        if (!c.severity) {
            EXPECT_TRUE(issues.empty());
        } else {
            ASSERT_EQ(issues.size(), 1u);
            EXPECT_EQ(issues[0].id, "firewall");
            EXPECT_EQ(issues[0].severity, *c.severity);
            EXPECT_EQ(issues[0].title, c.status.title());
            EXPECT_EQ(issues[0].actionTitle, "Abrir Firewall");
            EXPECT_EQ(model->hasProblem(), *c.severity == Severity::problem);
            EXPECT_EQ(model->statusSymbol(),
                      model->hasProblem() ? "exclamationmark.triangle" : "dot.radiowaves.left.and.right");
        }
        model.reset();
    }
    makeModel();
    model->perform(ProbeAppIssue::Action::openFirewall);
    EXPECT_EQ(opened, std::vector<std::string>{SystemSettings::networkAndFirewall()});
}

TEST_F(ProbeAppModelTest, AddressesLeaveOutLoopbackAndVPNAndSortPrimaryUpThenByName) {
    auto env = environment();
    env.hostInfo = [] {
        ProbeHostInfo info;
        auto add = [&](std::string name, IPv4Address ip, bool primary, bool up, NetInterface::Kind kind) {
            ProbeHostInfo::Interface i;
            i.bsdName = std::move(name);
            i.ip = ip;
            i.isPrimary = primary;
            i.up = up;
            i.detailedKind = kind;
            info.interfaces.push_back(i);
        };
        add("eth10", IPv4Address(10, 0, 0, 10), false, true, NetInterface::Kind::ethernet);
        add("lo", IPv4Address(127, 0, 0, 1), false, true, NetInterface::Kind::other);
        add("tun0", IPv4Address(10, 8, 0, 2), false, true, NetInterface::Kind::vpn);
        add("eth2", IPv4Address(10, 0, 0, 2), false, true, NetInterface::Kind::ethernet);
        add("wlan0", IPv4Address(192, 168, 1, 5), false, false, NetInterface::Kind::wifi);
        add("eth9", IPv4Address(172, 16, 0, 9), true, true, NetInterface::Kind::ethernet);
        return info;
    };
    makeModel(loopbackConfiguration(), env);
    EXPECT_TRUE(model->addresses().empty());
    model->refreshHost(true);
    queue.drain();
    std::vector<std::string> names;
    for (const auto& i : model->addresses()) names.push_back(i.bsdName);
    EXPECT_EQ(names, (std::vector<std::string>{"eth9", "eth2", "eth10", "wlan0"}));
}

TEST_F(ProbeAppModelTest, MenuCommandsWithoutTheirConditionsDoNothing) {
    makeModel();
    model->stopLoad();
    EXPECT_EQ(logText().find("Parar o Bombardeio"), std::string::npos);
    model->retryServer();
    EXPECT_EQ(model->serverState(), ProbeAppServerState::starting()) << "only a failed server is retried";

    ASSERT_FALSE(std::filesystem::exists(folder / "logs" / "probe.log"));
    model->openLog();
    EXPECT_NE(logText().find("Registro aberto pelo menu"), std::string::npos);
    EXPECT_EQ(opened, std::vector<std::string>{(folder / "logs" / "probe.log").string()});

    QString credits;
    QObject::connect(model.get(), &ProbeAppModel::aboutRequested, [&](const QString& c) { credits = c; });
    model->showAbout();
    EXPECT_EQ(credits.toStdString(), ProbeAppModel::aboutCredits);

    model->start();
    ASSERT_TRUE(model->serverState().isListening());
    model->quit();
    EXPECT_FALSE(model->server().isRunning());
    EXPECT_EQ(terminated, 1);
    EXPECT_NE(logText().find("Kestrava Probe encerrado pelo menu"), std::string::npos);
}

// A desktop with nothing to open what the user asked for: a log line and a
// notice that says where to go instead; the next open that works, or putting
// the notice away, clears it.
TEST_F(ProbeAppModelTest, WhatCannotBeOpenedIsLoggedAndShown) {
    makeModel();
    opens = false;
    int changes = 0;
    QObject::connect(model.get(), &ProbeAppModel::openFailureChanged, [&] { ++changes; });
    const std::string log = (folder / "logs" / "probe.log").string();
    struct Case {
        std::function<void()> ask;
        std::string title, mentions;
    };
    const Case cases[] = {
        {[&] { model->openLog(); }, "Não foi possível abrir o registro", "O registro está em " + log},
        {[&] { model->perform(ProbeAppIssue::Action::revealInFinder); }, "Não foi possível abrir a pasta",
         "O Kestrava Probe está em /opt/kestrava/bin."},
        {[&] { model->perform(ProbeAppIssue::Action::openFirewall); }, "Não foi possível abrir o Firewall",
         "libere a porta " + std::to_string(model->port()) + " com os comandos abaixo."},
        {[&] { model->openPrivacySettings(); }, "Não foi possível abrir as configurações de privacidade",
         "gnome-control-center"},
    };
    for (const Case& c : cases) {
        c.ask();
        queue.drain();
        ASSERT_TRUE(model->openFailure()) << c.title;
        EXPECT_EQ(model->openFailure()->title, c.title);
        EXPECT_NE(model->openFailure()->message.find(c.mentions), std::string::npos) << model->openFailure()->message;
        EXPECT_NE(logText().find("[aviso] " + c.title), std::string::npos) << c.title;
        // Where a terminal does it instead, the commands come to be copied.
        if (c.title == "Não foi possível abrir o registro")
            EXPECT_EQ(model->openFailure()->commands, std::vector<std::string>{"less '" + log + "'"});
        if (c.title == "Não foi possível abrir o Firewall") {
            const auto& commands = model->openFailure()->commands;
            const std::string ufw = "sudo ufw allow " + std::to_string(model->port()) + "/tcp";
            EXPECT_NE(std::find(commands.begin(), commands.end(), ufw), commands.end());
        }
    }
    EXPECT_EQ(changes, 4);
    model->openLog();
    queue.drain();
    EXPECT_EQ(changes, 5);
    model->openLog();
    queue.drain();
    EXPECT_EQ(changes, 5) << "the same failure again is no change";

    opens = true;
    model->openLog();
    queue.drain();
    EXPECT_FALSE(model->openFailure()) << "an open that worked clears the notice";
    opens = false;
    model->openLog();
    queue.drain();
    ASSERT_TRUE(model->openFailure());
    model->dismissOpenFailure();
    EXPECT_FALSE(model->openFailure());
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

// With no IPv4 address the panel does not claim to be ready: the header and
// the issues say so, with a button to the network settings; an address that
// comes back clears it.
TEST_F(ProbeAppModelTest, NoAddressShowsInTheHeaderAndTheIssues) {
    hasAddress = false;
    makeModel();
    model->start();
    ASSERT_TRUE(pump([&] { return model->host().has_value() && model->status().isListening; }));
    EXPECT_TRUE(model->lacksAddress());
    EXPECT_EQ(model->headline(), "Sem endereço IPv4 na rede");
    EXPECT_TRUE(model->hasProblem());
    EXPECT_EQ(model->statusSymbol(), "exclamationmark.triangle");
    auto issues = model->issues();
    auto network = std::find_if(issues.begin(), issues.end(), [](const auto& i) { return i.id == "network"; });
    ASSERT_NE(network, issues.end());
    EXPECT_EQ(network->title, "Sem endereço IPv4");
    EXPECT_EQ(network->action, ProbeAppIssue::Action::openNetworkSettings);
    opened.clear();
    model->perform(ProbeAppIssue::Action::openNetworkSettings);
    queue.drain();
    EXPECT_EQ(opened, std::vector<std::string>{SystemSettings::wifi()});

    hasAddress = true;
    model->refreshHost(true);
    ASSERT_TRUE(pump([&] { return !model->lacksAddress(); }));
    EXPECT_EQ(model->headline(), "Pronto para testes");
    issues = model->issues();
    EXPECT_TRUE(std::none_of(issues.begin(), issues.end(), [](const auto& i) { return i.id == "network"; }));
    model->quit();
}

}  // namespace
}  // namespace kestrava::testing
