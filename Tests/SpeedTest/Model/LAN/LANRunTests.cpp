// One LAN test from start to finish, against real probes on loopback and an
// nginx OpenSpeedTest server.
#include "SpeedTest/Engine/OpenSpeedTest/NginxServer.hpp"
#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"
#include "SpeedTest/Model/LAN/UDPResponder.hpp"
#include "SpeedTest/Probe/Discovery/ProbeDiscovery.hpp"
#include "SpeedTest/Results/Records.hpp"

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;

const IPv4Address one(127, 0, 0, 1), two(127, 0, 0, 2), four(127, 0, 0, 4);

class LANRunTest : public LANModelTest {
protected:
    std::unique_ptr<LANSpeedModel> shortModel() {
        auto m = makeModel();
        m->probePort = fleet.port();
        m->discoveryDuration = 0.4s;
        m->setDurationSeconds(5);
        m->setConnectionCount(2);
        m->setUdpEnabled(false);
        m->probeEchoes = 10;
        return m;
    }
    void discover(LANSpeedModel& m, std::vector<IPv4Address> targets) {
        m.discoveryTargets = std::move(targets);
        bool done = false;
        m.refreshProbes(loopbackContext(), false, [&] { done = true; });
        ASSERT_TRUE(until([&] { return done; }));
    }
    bool runToEnd(LANSpeedModel& m) {
        return until([&] { return !m.isRunning(); }, 90s);
    }
    std::size_t stored() {
        settle();
        return history->results().size();
    }
    ProbeFleet fleet;
};

TEST_F(LANRunTest, ADiscoveredProbeTestWritesTheHistoryAndTheRecentTargets) {
    fleet.start(one);
    auto m = shortModel();
    discover(*m, {one});
    ASSERT_EQ(m->selectedProbeAddress(), one) << "the only probe is selected";
    EXPECT_EQ(m->startIssue(loopbackContext()), std::nullopt);
    EXPECT_EQ(m->targetSummary(), m->probes()[0].displayName() + " (127.0.0.1)");
    m->start(loopbackContext());
    ASSERT_TRUE(m->isRunning());
    EXPECT_EQ(m->activeServer(), LANServerKind::probe);
    EXPECT_EQ(m->live().phase, SpeedPhase::connecting);
    m->start(loopbackContext());  // ignored while running
    EXPECT_FALSE(m->errorMessage());
    ASSERT_TRUE(runToEnd(*m));

    ASSERT_TRUE(m->lastResult()) << m->errorMessage().value_or("")
                                 << (m->probeProblem() ? m->probeProblem()->what() : "");
    EXPECT_TRUE(m->lastResult()->isProbe());
    EXPECT_FALSE(m->lastResultIsFromHistory());
    EXPECT_EQ(stored(), 1u);
    EXPECT_EQ(m->live().phase, SpeedPhase::done);
    EXPECT_TRUE(m->live().download && m->live().upload);
    EXPECT_TRUE(m->tcpChecks().at(one).open);
    ASSERT_TRUE(m->rememberedProbe());
    EXPECT_EQ(m->rememberedProbe()->address, one);
    ASSERT_EQ(m->recentTargets().size(), 1u);
    EXPECT_EQ(m->recentTargets()[0].host, one);
    EXPECT_EQ(m->recentTargets()[0].isProbe, true);
    const auto stored = nlohmann::json::parse(*defaults.data(LANSpeedModel::recentTargetsKey));
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["host"], "127.0.0.1");
}

TEST_F(LANRunTest, ACancelLeavesNoHistoryEntry) {
    fleet.start(one);
    auto m = shortModel();
    m->setTargetMode(LANTargetMode::manualProbe, true);
    m->setManualProbeText("127.0.0.1");
    m->start(loopbackContext());
    ASSERT_TRUE(until([&] { return m->live().phase == SpeedPhase::download; }, 30s));
    m->cancel();
    ASSERT_TRUE(runToEnd(*m));
    EXPECT_TRUE(m->wasCancelled());
    EXPECT_FALSE(m->errorMessage());
    EXPECT_FALSE(m->probeProblem());
    EXPECT_FALSE(m->live().phase);
    EXPECT_FALSE(m->lastResult());
    EXPECT_EQ(stored(), 0u);
    EXPECT_TRUE(m->recentTargets().empty());
}

TEST_F(LANRunTest, ManualModeAgainstARunningProbeAndABlockedOne) {
    fleet.start(one);
    auto m = shortModel();
    m->setTargetMode(LANTargetMode::manualProbe, true);
    m->setManualProbeText("127.0.0.1");
    m->start(loopbackContext());
    ASSERT_TRUE(runToEnd(*m));
    ASSERT_TRUE(m->lastResult()) << m->errorMessage().value_or("");
    EXPECT_EQ(m->detection().kind, LANServerDetection::Kind::probe);
    EXPECT_EQ(m->detection().address, one);
    ASSERT_EQ(m->recentTargets().size(), 1u);
    EXPECT_EQ(m->recentTargets()[0].isProbe, true);

    // A probe that answers on UDP only: the firewall case.
    UDPResponder responder(four, fleet.port(), R"({"name":"Fechado"})");
    m->setManualProbeText("127.0.0.4");
    m->setTargetName("Sala 4");
    m->start(loopbackContext());
    ASSERT_TRUE(runToEnd(*m));
    ASSERT_TRUE(m->probeProblem()) << m->errorMessage().value_or("");
    EXPECT_EQ(m->probeProblem()->kind(), ProbeProblem::Kind::tcpBlocked) << m->probeProblem()->what();
    ASSERT_EQ(m->detection().kind, LANServerDetection::Kind::blocked);
    EXPECT_EQ(m->detection().port, BlockedPort::tcp);
    EXPECT_EQ(m->detection().info->name, "Sala 4");
    EXPECT_EQ(m->detection().info->port, fleet.port());
    EXPECT_FALSE(m->live().phase);
    EXPECT_EQ(stored(), 1u) << "failed tests leave no record";
}

TEST_F(LANRunTest, TheOpenSpeedTestTargetThroughTheSuffixEntry) {
    if (!testing::NginxServer::installed())
        GTEST_SKIP() << "nginx is not installed (scripts/deps.sh --test installs it)";
    testing::NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.errorLog();
    auto m = shortModel();
    m->setTargetMode(LANTargetMode::openSpeedTest, true);
    const auto context = loopbackContext();  // 127.0.0.1/8: the entry holds the last three octets
    m->setPortText(std::to_string(nginx.plainPort));
    EXPECT_EQ(m->startIssue(context), "Digite o final do IP do servidor.");
    m->setAddressText("1");
    EXPECT_EQ(m->startIssue(context), "Digite os 3 últimos números do IP, separados por ponto.");
    m->start(context);
    EXPECT_FALSE(m->isRunning());
    EXPECT_TRUE(m->errorMessage());
    m->setAddressText("0.0.1");
    ASSERT_EQ(m->target(context.subnet)->host, one);
    m->start(context);
    ASSERT_TRUE(m->isRunning()) << m->errorMessage().value_or("");
    EXPECT_EQ(m->activeServer(), LANServerKind::openSpeedTest);
    ASSERT_TRUE(runToEnd(*m));
    ASSERT_TRUE(m->lastResult()) << m->errorMessage().value_or("") << (m->problem() ? m->problem()->what() : "");
    EXPECT_FALSE(m->lastResult()->isProbe());
    EXPECT_EQ(m->activeServer(), LANServerKind::openSpeedTest);
    ASSERT_EQ(m->recentTargets().size(), 1u);
    EXPECT_EQ(m->recentTargets()[0].port, nginx.plainPort);
    EXPECT_FALSE(m->recentTargets()[0].isProbe);
}

TEST_F(LANRunTest, AProbeTestFromAnOriginProbe) {
    // An origin refuses a target on its own port of this computer, so the
    // target listens on a port of its own; each is found on its own port.
    fleet.start(one);
    ProbeFleet targets;
    targets.start(two);
    auto m = shortModel();
    discover(*m, {one});
    m->probePort = targets.port();
    discover(*m, {two});
    ASSERT_EQ(m->probes().size(), 2u) << "the origin lingers one refresh";
    const auto origin = m->probes()[0].address == one ? m->probes()[0] : m->probes()[1];
    const auto target = m->probes()[0].address == two ? m->probes()[0] : m->probes()[1];
    ASSERT_TRUE(LANSpeedModel::canBeOrigin(origin)) << "the probe announces the origin feature";
    m->selectProbe(target);
    m->selectOrigin(origin);
    EXPECT_EQ(m->startIssue(loopbackContext()), std::nullopt);
    m->start(loopbackContext());
    ASSERT_TRUE(m->isRunning());
    EXPECT_EQ(m->live().originName, origin.displayName());
    EXPECT_EQ(m->live().nearShort(), "origem");
    ASSERT_TRUE(runToEnd(*m));
    ASSERT_TRUE(m->lastResult()) << m->errorMessage().value_or("")
                                 << (m->probeProblem() ? m->probeProblem()->what() : "") << m->wasCancelled()
                                 << (m->problem() ? m->problem()->what() : "");
    EXPECT_TRUE(m->lastResult()->origin);
    EXPECT_EQ(stored(), 1u);
}

// A search while our own test runs finds the probe busy with that very test:
// the model keeps it free (no "ocupado", no notice), and when the test ends
// "Testar" can start again at once, without waiting for the next search.
TEST_F(LANRunTest, AProbeBusyWithOurOwnTestIsNotBusy) {
    fleet.start(one);
    auto m = shortModel();
    m->setDurationSeconds(10);  // a search takes a few seconds at most: it ends inside the test
    discover(*m, {one});
    ASSERT_EQ(m->selectedProbeAddress(), one);
    m->start(loopbackContext());
    ASSERT_TRUE(until([&] { return m->live().phase == SpeedPhase::download; }, 30s));
    const auto heard = ProbeDiscovery::discover(std::vector<IPv4Address>{one}, std::nullopt,
                                                std::chrono::milliseconds(400), fleet.port());
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_TRUE(heard[0].busy) << "the probe announces our test";

    bool searched = false;
    m->refreshProbes(loopbackContext(), false, [&] { searched = true; });
    ASSERT_TRUE(until([&] { return searched; }));
    ASSERT_TRUE(m->isRunning()) << "the search ended during the test";
    ASSERT_TRUE(m->selectedProbe());
    EXPECT_FALSE(m->selectedProbe()->busy);
    EXPECT_TRUE(m->busyMessages().empty());

    bool freeAtTheEnd = false;
    const auto token = m->observe(LANSpeedModel::Property::isRunning, [&] {
        freeAtTheEnd =
            !m->isRunning() && m->selectedProbe() && !m->selectedProbe()->busy && !m->startIssue(loopbackContext());
    });
    ASSERT_TRUE(runToEnd(*m));
    m->removeObserver(LANSpeedModel::Property::isRunning, token);
    ASSERT_TRUE(m->lastResult()) << m->errorMessage().value_or("");
    EXPECT_TRUE(freeAtTheEnd) << m->startIssue(loopbackContext()).value_or("");

    // Searched again, the probe is as free as it says.
    searched = false;
    m->refreshProbes(loopbackContext(), true, [&] { searched = true; });
    ASSERT_TRUE(until([&] { return searched; }));
    EXPECT_FALSE(m->selectedProbe()->busy);
    EXPECT_EQ(m->startIssue(loopbackContext()), std::nullopt);
}

// Another client's test keeps its probe busy, with its notice, while ours runs
// elsewhere; and after ours.
TEST_F(LANRunTest, AProbeBusyWithAnotherTestStaysBusy) {
    fleet.start(one);
    fleet.start(two);
    auto other = shortModel();
    other->setDurationSeconds(30);
    other->setTargetMode(LANTargetMode::manualProbe, true);
    other->setManualProbeText("127.0.0.1");
    other->start(loopbackContext());
    ASSERT_TRUE(until([&] { return other->live().phase == SpeedPhase::download; }, 30s));

    auto m = shortModel();
    m->setDurationSeconds(10);
    discover(*m, {one, two});
    ASSERT_EQ(m->probes().size(), 2u);
    const auto at = [&](IPv4Address a) {
        for (const auto& p : m->probes())
            if (p.address == a) return p;
        return DiscoveredProbe{};
    };
    ASSERT_TRUE(at(one).busy);
    m->selectProbe(at(two));
    m->start(loopbackContext());
    ASSERT_TRUE(until([&] { return m->live().phase == SpeedPhase::download; }, 30s));
    bool searched = false;
    m->refreshProbes(loopbackContext(), false, [&] { searched = true; });
    ASSERT_TRUE(until([&] { return searched; }));
    ASSERT_TRUE(m->isRunning());
    EXPECT_TRUE(at(one).busy) << "busy with another test";
    EXPECT_FALSE(at(two).busy) << "busy with ours";
    ASSERT_TRUE(m->busyMessages().contains(one));
    EXPECT_EQ(m->busyPeer(at(one)), one) << m->busyMessages().at(one);
    ASSERT_TRUE(runToEnd(*m));
    EXPECT_TRUE(at(one).busy);
    EXPECT_FALSE(at(two).busy);
    ASSERT_TRUE(other->isRunning());
    other->cancel();
    ASSERT_TRUE(runToEnd(*other));
}

TEST_F(LANRunTest, StartIssuesAndRecentTargets) {
    auto m = shortModel();
    EXPECT_EQ(m->startIssue(std::nullopt), "Escolha uma interface de rede conectada.");
    EXPECT_EQ(m->startIssue(loopbackContext()), "Procurando Kestrava Probe na rede…");
    m->setTargetMode(LANTargetMode::manualProbe, true);
    m->setManualProbeText("  ");
    EXPECT_EQ(m->startIssue(loopbackContext()), "Digite o IP do Probe no Avançado.");
    m->setManualProbeText("10.0.0");
    EXPECT_EQ(m->startIssue(loopbackContext()), "IP inválido. Use o formato 10.0.0.21.");
    m->start(loopbackContext());
    EXPECT_EQ(m->errorMessage(), "IP inválido. Use o formato 10.0.0.21.");
    EXPECT_FALSE(m->isRunning());

    // The list keeps six, newest first; a probe is one entry per host, a server one per host and port.
    storeJSON(LANSpeedModel::recentTargetsKey,
              nlohmann::json(std::vector<LANTarget>{LANTarget(IPv4Address(10, 0, 0, 5), 3001, true),
                                                    LANTarget(IPv4Address(10, 0, 0, 5), 3000, false)}));
    auto n = shortModel();
    n->forget(LANTarget(IPv4Address(10, 0, 0, 5), 3001, true));
    ASSERT_EQ(n->recentTargets().size(), 1u);
    EXPECT_EQ(n->recentTargets()[0].port, 3000);
    EXPECT_EQ(nlohmann::json::parse(*defaults.data(LANSpeedModel::recentTargetsKey)).size(), 1u);
}

}  // namespace
}  // namespace kestrava::test
