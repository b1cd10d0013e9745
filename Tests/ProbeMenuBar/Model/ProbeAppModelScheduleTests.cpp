// The system checks and their schedules on the injected clock.
#include "ModelFixture.hpp"

#include "ProbeMenuBar/Permissions/InstanceChannel.hpp"
#include "ProbeMenuBar/Permissions/SingleInstanceLock.hpp"

#include <QCoreApplication>

namespace kestrava::testing {
namespace {

using namespace std::chrono_literals;
using D = MainExecutor::Duration;
using G = FirewallStatus::Global;
using A = FirewallStatus::AppRule;
using S = LocalNetworkAccess::Status;

class ProbeAppModelScheduleTest : public ModelFixture {
protected:
    // Moves the clock in one-second steps, as timed jobs fall due.
    void runFor(std::chrono::seconds span) {
        for (std::chrono::seconds t{0}; t < span; ++t) queue.advance(1s);
    }
};

TEST_F(ProbeAppModelScheduleTest, LocalNetworkRechecksStopOnceGranted) {
    // unknown at start, unknown at 3 s, granted at 11 s (the second re-check).
    localAnswers = {S::unknown, S::unknown, S::granted};
    makeModel();
    model->start();
    queue.drain();
    runFor(300s);
    EXPECT_EQ(localChecks, (std::vector<D>{0s, 3s, 11s}));
    EXPECT_EQ(model->localNetwork().value, LocalNetworkState::Value::granted);
    EXPECT_EQ(queue.pendingTimed(), 0u) << "nothing left on the clock";
}

TEST_F(ProbeAppModelScheduleTest, LocalNetworkRechecksGoThroughAllPausesAtMost) {
    makeModel();
    model->start();
    runFor(400s);
    EXPECT_EQ(localChecks, (std::vector<D>{0s, 3s, 11s, 31s, 76s, 166s}));
    // Prompted on the /24 network and never answered: waiting.
    EXPECT_EQ(model->localNetwork().value, LocalNetworkState::Value::waiting);
    auto issues = model->issues();
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues.front().id, "localNetwork");
    EXPECT_EQ(issues.front().severity, ProbeAppIssue::Severity::attention);
}

TEST_F(ProbeAppModelScheduleTest, RequestingAgainRestartsTheSchedule) {
    makeModel();
    model->start();
    runFor(5s);  // checks at 0 and 3
    localAnswers = {S::denied};
    model->requestLocalNetwork();
    queue.drain();
    EXPECT_EQ(model->localNetwork().value, LocalNetworkState::Value::denied);
    EXPECT_EQ(opened, std::vector<std::string>{SystemSettings::privacyAndSecurity()}) << "refused: the settings open";
    runFor(10s);
    // The old schedule's 11 s re-check is gone; the new one runs 3 s after the request.
    EXPECT_EQ(localChecks, (std::vector<D>{0s, 3s, 5s, 8s}));
    EXPECT_TRUE(model->hasProblem());
}

TEST_F(ProbeAppModelScheduleTest, FirewallRechecksWhileTheSystemWouldAskThenStop) {
    firewallAnswers = {firewallStatus(G::on, false, A::notListed)};
    localAnswers = {S::granted};
    makeModel();
    model->start();
    runFor(200s);
    EXPECT_EQ(firewallChecks, (std::vector<D>{0s, 5s, 25s, 85s}));
    ASSERT_TRUE(model->firewall());
    EXPECT_EQ(model->firewall()->verdict(), FirewallStatus::Verdict::willAsk);
    EXPECT_EQ(model->firewall()->appPath, "/opt/kestrava/bin/kestrava-probe");
}

TEST_F(ProbeAppModelScheduleTest, FirewallRechecksEndWhenTheStateSettles) {
    struct Case {
        std::vector<FirewallStatus> answers;
        std::vector<D> checks;
        const char* what;
    };
    const Case cases[] = {
        {{firewallStatus(G::on, true, A::notListed)}, {0s}, "block-all: no re-check"},
        {{firewallStatus(G::on, false, A::blocked)}, {0s}, "blocked: settled"},
        {{firewallStatus(G::off, std::nullopt, A::unknown)}, {0s}, "off"},
        {{firewallStatus(G::unknown, std::nullopt, A::unknown), firewallStatus(G::on, std::nullopt, A::allowed)},
         {0s, 5s},
         "unknown, then allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        firewallAnswers = c.answers;
        firewallChecks.clear();
        localAnswers = {S::granted};
        makeModel();
        const auto began = queue.now();
        model->start();
        runFor(200s);
        for (auto& at : firewallChecks) at -= began;
        EXPECT_EQ(firewallChecks, c.checks);
        model.reset();
    }
}

TEST_F(ProbeAppModelScheduleTest, OpeningThePanelRefreshesWhatIsStale) {
    localAnswers = {S::granted};
    makeModel();
    model->start();
    queue.drain();
    const int hostsAtStart = hostRefreshes;
    const auto firewallAtStart = firewallChecks.size();
    const auto localAtStart = localChecks.size();

    runFor(1s);
    model->menuOpened();
    model->menuOpened();  // twice within 2 s: one host refresh
    queue.drain();
    EXPECT_EQ(hostRefreshes, hostsAtStart + 0) << "the start refreshed it 1 s ago";
    runFor(2s);
    model->menuOpened();
    queue.drain();
    EXPECT_EQ(hostRefreshes, hostsAtStart + 1);

    // The firewall was checked at 0 s: not at 3 s, but at 11 s.
    runFor(2s);  // 5 s
    model->menuOpened();
    queue.drain();
    EXPECT_EQ(firewallChecks.size(), firewallAtStart);
    runFor(6s);  // 11 s
    model->menuOpened();
    queue.drain();
    EXPECT_EQ(firewallChecks.size(), firewallAtStart + 1);

    // Granted: the Local Network is checked again only when 30 s have passed.
    EXPECT_EQ(localChecks.size(), localAtStart);
    runFor(9s);  // 20 s
    model->menuOpened();
    queue.drain();
    EXPECT_EQ(localChecks.size(), localAtStart);
    runFor(11s);  // 31 s
    model->menuOpened();
    queue.drain();
    EXPECT_EQ(localChecks.size(), localAtStart + 1);

    model->refreshesOnOpen = false;
    runFor(60s);
    const int hosts = hostRefreshes;
    model->menuOpened();
    queue.drain();
    EXPECT_EQ(hostRefreshes, hosts);
}

TEST_F(ProbeAppModelScheduleTest, NotGrantedChecksOnEveryOpeningWithoutPrompt) {
    makeModel();
    model->start();
    queue.drain();
    const auto before = localChecks.size();
    const auto promptsBefore = prompts.size();
    model->menuOpened();
    queue.drain();
    model->menuOpened();
    queue.drain();
    EXPECT_EQ(localChecks.size(), before + 2);
    EXPECT_EQ(prompts.size(), promptsBefore) << "opening the panel never prompts";
}

TEST_F(ProbeAppModelScheduleTest, PromptTargetsAndNarrowSubnets) {
    struct Case {
        IPv4Address self;
        int prefix;
        std::optional<IPv4Address> gateway;
        std::optional<IPv4Address> target;
    };
    const Case cases[] = {
        {IPv4Address(192, 168, 1, 254), 24, IPv4Address(192, 168, 1, 1), IPv4Address(192, 168, 1, 253)},
        {IPv4Address(192, 168, 1, 10), 24, IPv4Address(192, 168, 1, 254), IPv4Address(192, 168, 1, 253)},
        {IPv4Address(192, 168, 1, 10), 24, IPv4Address(192, 168, 1, 1), IPv4Address(192, 168, 1, 254)},
        {IPv4Address(192, 168, 1, 10), 24, std::nullopt, IPv4Address(192, 168, 1, 254)},
        {IPv4Address(10, 0, 0, 1), 29, std::nullopt, IPv4Address(10, 0, 0, 6)},
        {IPv4Address(10, 0, 0, 1), 30, std::nullopt, std::nullopt},
        {IPv4Address(10, 0, 0, 1), 31, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.self.description() + "/" + std::to_string(c.prefix));
        prompts.clear();
        network = lan("eth0", c.self, c.prefix, c.gateway);
        makeModel();
        model->checkLocalNetwork(true);
        queue.drain();
        if (c.target) {
            EXPECT_EQ(prompts, std::vector<IPv4Address>{*c.target});
            EXPECT_EQ(model->localNetwork().value, LocalNetworkState::Value::waiting);
        } else {
            EXPECT_TRUE(prompts.empty());
            EXPECT_EQ(model->localNetwork().value, LocalNetworkState::Value::unknown) << "not prompted";
        }
        model.reset();
    }
}

TEST_F(ProbeAppModelScheduleTest, NoUsableNetworkLeavesTheStateUnknownWithoutALogLine) {
    network.reset();
    makeModel();
    model->checkLocalNetwork(true);
    queue.drain();
    EXPECT_TRUE(localChecks.empty());
    EXPECT_EQ(model->localNetwork().value, LocalNetworkState::Value::unknown);
    EXPECT_FALSE(model->isCheckingLocalNetwork());
    EXPECT_EQ(logText().find("Rede Local:"), std::string::npos);

    // A VPN is not a local network; a connected private one is, even when not primary.
    auto vpn = lan("tun0", IPv4Address(10, 8, 0, 2), 24, std::nullopt);
    vpn.kind = NetInterface::Kind::vpn;
    network = vpn;
    model->checkLocalNetwork(false);
    queue.drain();
    EXPECT_TRUE(localChecks.empty());
    auto secondary = lan("eth1", IPv4Address(172, 16, 0, 5), 16, std::nullopt);
    secondary.isPrimary = false;
    network = secondary;
    model->checkLocalNetwork(false);
    queue.drain();
    EXPECT_EQ(localChecks.size(), 1u);
    EXPECT_NE(logText().find("Rede Local: sem confirmação"), std::string::npos);
}

TEST_F(ProbeAppModelScheduleTest, ChangesAreSignalledOnlyWhenAValueChanges) {
    localAnswers = {S::granted};
    makeModel();
    int localSignals = 0, checkingSignals = 0;
    QObject::connect(model.get(), &ProbeAppModel::localNetworkChanged, [&] { ++localSignals; });
    QObject::connect(model.get(), &ProbeAppModel::isCheckingLocalNetworkChanged, [&] { ++checkingSignals; });
    model->checkLocalNetwork(false);
    queue.drain();
    model->checkLocalNetwork(false);
    queue.drain();
    EXPECT_EQ(localSignals, 1) << "unknown → granted once";
    EXPECT_EQ(checkingSignals, 4) << "on and off, twice";
    auto text = logText();
    EXPECT_EQ(text.find("Rede Local: permitida"), text.rfind("Rede Local: permitida")) << "logged once";
}

TEST_F(ProbeAppModelScheduleTest, ASecondCopyStopsBeforeStartingAServer) {
    auto lockPath = folder / "run" / "probe.lock";
    SingleInstanceLock first(lockPath);
    ASSERT_TRUE(first.acquire());
    auto env = environment();
    env.instanceLock = lockPath;
    makeModel(loopbackConfiguration(), env);
    QString alert;
    QObject::connect(model.get(), &ProbeAppModel::alreadyRunning,
                     [&](const QString& message, const QString&) { alert = message; });
    model->start();
    EXPECT_EQ(alert, QString::fromUtf8("O Kestrava Probe já está aberto"));
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(model->server().isRunning());
    EXPECT_NE(logText().find("Outra cópia do Kestrava Probe já está aberta (pid " + std::to_string(::getpid()) +
                             "): esta foi encerrada"),
              std::string::npos);
    queue.drain();
    EXPECT_TRUE(localChecks.empty());
}

// A copy started while one runs asks the running one to come forward over the
// socket beside the lock and leaves without an alert and without a server.
TEST_F(ProbeAppModelScheduleTest, ASecondCopyBringsTheRunningOneForward) {
    int argc = 1;
    char name[] = "model-tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto lockPath = folder / "run" / "probe.lock";
    auto env = environment();
    env.instanceLock = lockPath;
    makeModel(loopbackConfiguration(), env);
    int shown = 0;
    QObject::connect(model.get(), &ProbeAppModel::showRequested, [&] { ++shown; });
    model->start();
    ASSERT_EQ(terminated, 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "run" / "probe.socket"));

    int secondTerminated = 0;
    auto secondEnv = environment();
    secondEnv.instanceLock = lockPath;
    secondEnv.terminate = [&] { ++secondTerminated; };
    ProbeAppModel second(*defaults, loopbackConfiguration(), logger, std::move(secondEnv));
    bool alerted = false;
    QObject::connect(&second, &ProbeAppModel::alreadyRunning, [&] { alerted = true; });
    second.start();
    EXPECT_EQ(secondTerminated, 1);
    EXPECT_FALSE(alerted) << "the running copy was reachable";
    EXPECT_FALSE(second.server().isRunning());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (shown == 0 && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(shown, 1);
    EXPECT_NE(logText().find("Outra cópia foi aberta: o painel vem para a frente"), std::string::npos);

    // A line from the channel that is not a request, or too long, does nothing.
    EXPECT_TRUE(InstanceChannel::tell(folder / "run" / "probe.socket", "quit"));
    EXPECT_TRUE(InstanceChannel::tell(folder / "run" / "probe.socket", std::string(200, 's')));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(model->server().isRunning());

    model.reset();
    EXPECT_FALSE(std::filesystem::exists(folder / "run" / "probe.socket")) << "the socket outlives its copy";
    EXPECT_FALSE(InstanceChannel::tell(folder / "run" / "probe.socket", "show"));
}

TEST_F(ProbeAppModelScheduleTest, StartRunsOnce) {
    makeModel();
    model->start();
    model->start();
    queue.drain();
    EXPECT_EQ(localChecks.size(), 1u);
    EXPECT_EQ(firewallChecks.size(), 1u);
    auto text = logText();
    EXPECT_NE(text.find("Kestrava Probe 2.3.4 iniciado (Linux 6.1) em /opt/kestrava/bin/kestrava-probe"),
              std::string::npos);
    EXPECT_EQ(text.find("iniciado ("), text.rfind("iniciado ("));
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

class ProbeAppModelRefusalTest : public ModelFixture {};

TEST_F(ProbeAppModelRefusalTest, RefusedUDPRepliesTurnAnUnconfirmedPermissionIntoDenied) {
    makeModel();
    model->start();
    queue.drain();
    ASSERT_EQ(model->localNetwork().value, LocalNetworkState::Value::waiting);
    const auto refusedAt = wallBase + queue.now();
    model->server().board()->update([&](ProbeServerStatus& s) {
        s.udpRepliesRefused = 3;
        s.lastRefusalAt = refusedAt;
    });
    ASSERT_TRUE(pump([&] { return model->status().udpRepliesRefused == 3; }));
    EXPECT_EQ(model->localNetwork().value, LocalNetworkState::Value::denied);
    EXPECT_TRUE(model->hasProblem());

    // 120 s later the refusal is old; the next check, still unconfirmed, goes back to waiting.
    queue.advance(121s);
    model->checkLocalNetwork(false);
    queue.drain();
    EXPECT_EQ(model->localNetwork().value, LocalNetworkState::Value::waiting);

    // A granted check wins over a fresh refusal.
    localAnswers = {LocalNetworkAccess::Status::granted};
    model->server().board()->update([&](ProbeServerStatus& s) {
        s.udpRepliesRefused = 4;
        s.lastRefusalAt = wallBase + queue.now();
    });
    model->checkLocalNetwork(false);
    ASSERT_TRUE(pump([&] { return model->status().udpRepliesRefused == 4; }));
    EXPECT_EQ(model->localNetwork().value, LocalNetworkState::Value::granted);
}

}  // namespace
}  // namespace kestrava::testing
