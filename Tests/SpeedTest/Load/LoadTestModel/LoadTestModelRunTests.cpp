#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "LoadTestModelFixture.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "ScriptedProbe.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Control/LoadTestHolder.hpp"
#include "SpeedTest/Probe/Origin/OriginFixture.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "Support/FreePort.hpp"
#include "Support/NetworkNamespace.hpp"

using namespace std::chrono_literals;

namespace kestrava::testing {
namespace {

using Model = LoadTestModel;
using State = Model::RunState;

NetworkContext loopback() {
    NetworkContext c;
    c.displayName = "Loopback";
    c.interfaceName = "lo";
    return c;
}

DiscoveredProbe probeAt(IPv4Address address, std::uint16_t port, std::vector<std::string> features = {"load"}) {
    DiscoveredProbe p;
    p.address = address;
    p.tcpPort = port;
    p.name = "Bancada";
    p.version = "9.9.9";
    p.features = std::move(features);
    return p;
}

bool hasEvent(const std::vector<LoadEvent>& events, const std::string& prefix) {
    return std::any_of(events.begin(), events.end(), [&](const LoadEvent& e) { return e.text.rfind(prefix, 0) == 0; });
}

// A short Expert run without background: quick set-up, one connection held.
LoadSettings quietSettings() {
    LoadSettings s;
    s.connections = 5;
    s.rampEnabled = false;
    s.backgroundEnabled = false;
    s.stopOnLatency = false;
    s.stopOnFailures = false;
    s.maxMinutes = 0;
    return s;
}

// What a model told of the runs it held: the probes, their clients, and how each ended.
struct HeldRuns {
    struct Run {
        std::vector<IPv4Address> probes;
        std::set<IPv4Address> clients;
        std::optional<bool> turnedAwayBusy;
    };
    std::vector<Run> runs;
    std::function<LoadTestModel::OwnTestEnd(std::vector<IPv4Address>, std::set<IPv4Address>)> hook() {
        return [this](std::vector<IPv4Address> probes, std::set<IPv4Address> clients) -> LoadTestModel::OwnTestEnd {
            runs.push_back({std::move(probes), std::move(clients), std::nullopt});
            const std::size_t i = runs.size() - 1;
            return [this, i](bool turnedAwayBusy) {
                EXPECT_FALSE(runs[i].turnedAwayBusy) << "one end";
                runs[i].turnedAwayBusy = turnedAwayBusy;
            };
        };
    }
};

class LoadRunTest : public ServerFixture, public LoadModelFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        model->baselineSeconds = 1;
        model->peakSeconds = 2;
        model->fillSeconds = 3;
        model->peakCapMbps = 200;
    }
    void TearDown() override {
        model.reset();
        ServerFixture::TearDown();
    }
    void expertRun(const LoadSettings& s) {
        model->setPanelMode(LoadPanelMode::expert);
        model->setSettings(s);
    }
    void finished() {
        ASSERT_TRUE(pump([&] { return model->state() == State::idle; }, 90s));
        history->waitForFileWork();
        // The lock is the run's last step, after idle.
        EXPECT_TRUE(pump([&] { return inhibitor->counts->held == 0; })) << "the lock ends with the run";
        // Never a network wait (those last seconds); room for sanitizers and the
        // once-a-run record of a long run.
        EXPECT_LT(longestPass, 2s) << "the main thread was held up";
    }
};

TEST_F(LoadRunTest, ExpertRunRampsAgainstARealProbeAndStoresItsRecord) {
    LoadSettings s;
    s.connections = 50;
    s.rampStep = 50;
    s.rampEverySeconds = 5;
    s.rampLimit = 200;
    s.traffic = LoadTrafficChoice::requests;
    s.requestsPerSecond = 1;
    s.backgroundEnabled = true;
    s.backgroundPercent = 50;
    s.backgroundDirection = load::LoadStreamDirection::both;
    s.stopOnLatency = false;
    s.maxMinutes = 0;
    expertRun(s);
    std::vector<State> states;
    model->observe(Model::Property::state, [&] { states.push_back(model->state()); });

    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, loopback());
    EXPECT_EQ(model->interfaceLabel(), "Loopback (lo)");
    ASSERT_TRUE(pump([&] { return model->level() == 200 || model->state() == State::idle; }, 90s));
    ASSERT_TRUE(pump([&] { return model->latest() && model->latest()->level == 200; }, 30s));
    EXPECT_EQ(inhibitor->counts->held, 1);
    // A run never changes mode: a churn target in the Expert panel is no
    // target of this concurrent run.
    LoadSettings churn = model->settings();
    churn.mode = LoadModeChoice::churn;
    churn.churnPerSecond = 4000;
    model->setSettings(churn);
    EXPECT_EQ(model->level(), 200);
    EXPECT_EQ(model->runSettings().mode, LoadModeChoice::concurrent);
    EXPECT_EQ(model->runSettings().connections, 200);
    model->stop();
    model->stop();
    finished();

    EXPECT_EQ(states, (std::vector<State>{State::connecting, State::baseline, State::peakDownload, State::peakUpload,
                                          State::filling, State::running, State::stopping, State::idle}));
    EXPECT_EQ(model->problem(), std::nullopt);
    ASSERT_TRUE(model->lastSummary());
    const LoadRunSummary& run = *model->lastSummary();
    EXPECT_EQ(run.endReason, LoadEndReason::user);
    EXPECT_EQ(run.events.back().text, "Fim: parado por você.");
    EXPECT_TRUE(hasEvent(run.events, "Conectado a "));
    EXPECT_TRUE(hasEvent(run.events, "Início das conexões: 50 conexões"));
    EXPECT_TRUE(hasEvent(run.events, "Rede a 50% do pico (os dois sentidos)"));
    // Every event of the run is told apart by an id of its own.
    std::set<Uuid> ids;
    for (const auto& e : run.events) {
        EXPECT_NE(e.id, Uuid{}) << e.text;
        ids.insert(e.id);
    }
    EXPECT_EQ(ids.size(), run.events.size());
    EXPECT_EQ(run.peakLevel, 200);
    EXPECT_EQ(run.panelMode, LoadPanelMode::expert);
    EXPECT_EQ(run.backgroundPercent, 50);
    ASSERT_TRUE(run.peakDownloadMbps && run.peakUploadMbps);
    EXPECT_GT(*run.peakDownloadMbps, 0);
    EXPECT_NEAR(run.backgroundTargetRxMbps.value_or(-1), *run.peakDownloadMbps / 2, 1e-9);
    EXPECT_NEAR(run.backgroundTargetTxMbps.value_or(-1), *run.peakUploadMbps / 2, 1e-9);
    EXPECT_TRUE(model->hasFreshResult());
    // The run shown is the record stored, so its history line is the one marked.
    ASSERT_EQ(history->runs().size(), 1u);
    EXPECT_EQ(history->runs().front(), run);

    // The probe's own account of the run.
    ASSERT_TRUE(run.probeResult);
    EXPECT_EQ(run.probeResult->reason, "client");
    ASSERT_TRUE(run.probeResult->accepted);
    EXPECT_GE(*run.probeResult->accepted, run.accepted);
    EXPECT_LE(*run.probeResult->accepted, run.accepted + 32) << "8 transfers per peak and per background direction";
    double received = 0;
    double sent = 0;
    double before = 0;
    for (const auto& sample : run.samples) {
        received += sample.rxMbps * (sample.t - before) * 1e6 / 8;
        sent += sample.txMbps * (sample.t - before) * 1e6 / 8;
        before = sample.t;
    }
    ASSERT_TRUE(run.probeResult->txBytes && run.probeResult->rxBytes);
    EXPECT_NEAR(received, static_cast<double>(*run.probeResult->txBytes),
                0.05 * static_cast<double>(*run.probeResult->txBytes));
    EXPECT_NEAR(sent, static_cast<double>(*run.probeResult->rxBytes),
                0.05 * static_cast<double>(*run.probeResult->rxBytes));

    // A fresh history reads the same record back.
    LoadHistory fresh(LoadModelFixture::folder.path(), LoadHistory::filename, main);
    fresh.loadIfNeeded();
    ASSERT_TRUE(pump([&] { return fresh.isLoaded(); }));
    ASSERT_EQ(fresh.runs().size(), 1u);
    EXPECT_EQ(fresh.runs().front().id, run.id);
    EXPECT_EQ(fresh.runs().front().samples, run.samples);
    EXPECT_EQ(fresh.runs().front().probeResult, run.probeResult);
}

TEST_F(LoadRunTest, AClosedPortIsUnreachableAndLeavesNoRecord) {
    expertRun(quietSettings());
    model->start(probeAt(IPv4Address(127, 0, 0, 1), freePort()), std::nullopt, loopback());
    finished();
    ASSERT_TRUE(model->problem());
    EXPECT_EQ(model->problem()->kind, Model::Problem::Kind::unreachable);
    EXPECT_EQ(model->problem()->title, "Não deu para falar com o Probe");
    EXPECT_EQ(model->lastSummary(), std::nullopt);
    EXPECT_TRUE(history->runs().empty());
    EXPECT_TRUE(model->events().empty());
    EXPECT_EQ(inhibitor->counts->begun, 1);
}

TEST_F(LoadRunTest, AProbeHoldingAnotherLoadTestIsBusy) {
    auto other = holdLoadTest(port);
    expertRun(quietSettings());
    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, loopback());
    finished();
    ASSERT_TRUE(model->problem());
    EXPECT_EQ(model->problem()->kind, Model::Problem::Kind::busy);
    EXPECT_EQ(model->problem()->title, "O Probe está ocupado");
    EXPECT_TRUE(history->runs().empty());
    other->close();
}

// A run tells what it holds as it starts, and ends it before the model is
// seen idle: at a stop, when the probe turns it away as busy, and when the
// model goes mid-run.
TEST_F(LoadRunTest, ARunTellsWhatItHoldsFromItsStartToItsEnd) {
    HeldRuns held;
    model->ownTest = held.hook();
    std::vector<bool> endedBeforeIdle;
    model->observe(Model::Property::state, [&] {
        if (model->state() == State::idle) endedBeforeIdle.push_back(held.runs.back().turnedAwayBusy.has_value());
    });
    NetworkContext here = loopback();
    here.subnet = IPv4Subnet(IPv4Address(127, 0, 0, 1), 8);
    expertRun(quietSettings());

    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, here);
    ASSERT_EQ(held.runs.size(), 1u);
    EXPECT_EQ(held.runs[0].probes, std::vector<IPv4Address>{IPv4Address(127, 0, 0, 1)});
    EXPECT_EQ(held.runs[0].clients, std::set<IPv4Address>{IPv4Address(127, 0, 0, 1)});
    EXPECT_FALSE(held.runs[0].turnedAwayBusy);
    ASSERT_TRUE(pump([&] { return model->state() == State::running || model->state() == State::idle; }, 60s));
    model->stop();
    finished();
    EXPECT_EQ(held.runs[0].turnedAwayBusy, false);

    auto other = holdLoadTest(port);
    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, here);
    finished();
    ASSERT_EQ(held.runs.size(), 2u);
    ASSERT_TRUE(model->problem());
    ASSERT_EQ(model->problem()->kind, Model::Problem::Kind::busy);
    EXPECT_EQ(held.runs[1].turnedAwayBusy, true);
    other->close();
    EXPECT_EQ(endedBeforeIdle, (std::vector<bool>{true, true}));

    ASSERT_TRUE(eventually([&] { return !server->status().load; })) << "the other client's load has ended";
    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, here);
    ASSERT_TRUE(pump([&] { return model->state() == State::running || model->state() == State::idle; }, 60s));
    ASSERT_EQ(held.runs.size(), 3u);
    EXPECT_FALSE(held.runs[2].turnedAwayBusy);
    model.reset();
    EXPECT_EQ(held.runs[2].turnedAwayBusy, false);
}

// Answers a welcome without the load test, like probes before it.
class OldProbe : public ScriptedProbe {
public:
    OldProbe() : ScriptedProbe(R"({"name":"Velho","version":"1.0.3","features":["echoMtu"]})") {}
};

TEST_F(LoadRunTest, AProbeWithoutTheLoadTestIsOutdated) {
    OldProbe old;
    expertRun(quietSettings());
    model->start(probeAt(IPv4Address(127, 0, 0, 1), old.port), std::nullopt, loopback());
    finished();
    ASSERT_TRUE(model->problem());
    EXPECT_EQ(model->problem()->kind, Model::Problem::Kind::outdatedProbe);
    EXPECT_EQ(model->problem()->message,
              "O Probe desse PC (versão 1.0.3) não tem o Bombardeio. Instale o Kestrava "
              "Probe 1.1.0 ou mais novo nele e tente de novo.");
    EXPECT_EQ(model->probe()->name, "Velho") << "the welcome's description goes over the discovered one";
    EXPECT_EQ(model->probe()->version, "1.0.3");
    EXPECT_EQ(model->probe()->address, IPv4Address(127, 0, 0, 1)) << "the welcome names no address";
    EXPECT_EQ(model->probe()->port, old.port);
    EXPECT_TRUE(history->runs().empty());
}

// A real probe's welcome names no address: the probe shown from the start to
// the record keeps the one connected to, with the welcome's own facts.
TEST_F(LoadRunTest, TheWelcomedProbeKeepsItsAddress) {
    expertRun(quietSettings());
    auto target = probeAt(IPv4Address(127, 0, 0, 1), port);
    target.version = "1.1.0";
    target.os = "Sistema antigo";
    std::vector<speedresult::ProbeInfo> shown;
    const auto token = model->observe(Model::Property::probe, [&] {
        if (model->probe()) shown.push_back(*model->probe());
    });
    model->start(target, std::nullopt, loopback());
    ASSERT_TRUE(pump([&] { return model->state() == State::running || model->state() == State::idle; }, 60s));
    model->stop();
    finished();
    model->removeObserver(Model::Property::probe, token);
    EXPECT_EQ(model->problem(), std::nullopt);
    ASSERT_GE(shown.size(), 2u) << "the discovered probe, then the welcomed one";
    for (const auto& p : shown) {
        EXPECT_EQ(p.address, IPv4Address(127, 0, 0, 1)) << p.displayName();
        EXPECT_EQ(p.port, port) << p.displayName();
        EXPECT_EQ(p.nameAndAddress(), p.displayName() + " (127.0.0.1)");
    }
    EXPECT_EQ(shown.back().version, "9.9.9") << "the welcome's facts go over the discovered ones";
    EXPECT_NE(shown.back().os, "Sistema antigo");
    ASSERT_TRUE(model->lastSummary());
    EXPECT_EQ(model->lastSummary()->probe.address, IPv4Address(127, 0, 0, 1));
    ASSERT_EQ(history->runs().size(), 1u);
    EXPECT_EQ(history->runs().front().probe.address, IPv4Address(127, 0, 0, 1));
}

// A run that is connecting shows the probe it is connecting to, never the
// one the last run talked to (here one that described itself as "Velho").
TEST_F(LoadRunTest, AConnectingRunShowsItsOwnProbe) {
    {
        OldProbe old;
        expertRun(quietSettings());
        model->start(probeAt(IPv4Address(127, 0, 0, 1), old.port), std::nullopt, loopback());
        finished();
        ASSERT_TRUE(model->probe());
        ASSERT_EQ(model->probe()->name, "Velho");
    }
    // Takes the connection and never answers it: the run stays connecting
    // until its welcome wait ends.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size);
    ASSERT_EQ(::listen(silent, 4), 0);
    const std::uint16_t silentPort = ntohs(address.sin_port);

    auto target = probeAt(IPv4Address(127, 0, 0, 1), silentPort);
    target.name = "Silenciosa";
    std::vector<std::optional<std::string>> shownWhileConnecting;
    const auto note = [&] {
        if (model->state() == State::connecting)
            shownWhileConnecting.push_back(model->probe() ? model->probe()->name : std::nullopt);
    };
    const auto stateToken = model->observe(Model::Property::state, note);
    const auto probeToken = model->observe(Model::Property::probe, note);
    model->start(target, std::nullopt, loopback());
    ASSERT_EQ(model->state(), State::connecting);
    ASSERT_TRUE(model->probe());
    EXPECT_EQ(model->probe()->name, "Silenciosa");
    EXPECT_EQ(model->probe()->port, silentPort);
    finished();
    model->removeObserver(Model::Property::state, stateToken);
    model->removeObserver(Model::Property::probe, probeToken);
    ::close(silent);
    ASSERT_TRUE(model->problem()) << "no welcome ever came";
    for (const auto& name : shownWhileConnecting) EXPECT_EQ(name, std::optional<std::string>("Silenciosa"));
    EXPECT_FALSE(shownWhileConnecting.empty());
}

// Not a test of its own: the probe of the test below, in a process of its
// own (this program started again), serving until it is killed.
TEST_F(LoadRunTest, DISABLED_ChildProbe) {
    const char* childPort = std::getenv("KESTRAVA_CHILD_PROBE_PORT");
    if (!childPort) GTEST_SKIP() << "started only by the test below";
    auto c = configuration();
    c.port = static_cast<std::uint16_t>(std::stoi(childPort));
    ProbeServer probe(std::move(c), logger);
    probe.start();
    for (;;) ::pause();
}

TEST_F(LoadRunTest, AProbeKilledDuringTheRampEndsWithTheControlClosedAndIsRecorded) {
    const std::uint16_t childPort = freePort();
    ::setenv("KESTRAVA_CHILD_PROBE_PORT", std::to_string(childPort).c_str(), 1);
    const pid_t child = testnet::start(
        {"/proc/self/exe", "--gtest_filter=LoadRunTest.DISABLED_ChildProbe", "--gtest_also_run_disabled_tests"},
        nullptr);
    ::unsetenv("KESTRAVA_CHILD_PROBE_PORT");
    ASSERT_GE(child, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{child};
    ASSERT_TRUE(eventually(
        [&] {
            try {
                KVTPControl::open(IPv4Address(127, 0, 0, 1), childPort, std::nullopt, 1)->close();
                return true;
            } catch (const ProbeFailure&) {
                return false;
            }
        },
        30s));
    model->baselineSeconds = 0;
    model->peakSeconds = 1;
    expertRun(quietSettings());
    model->start(probeAt(IPv4Address(127, 0, 0, 1), childPort), std::nullopt, loopback());
    ASSERT_TRUE(pump(
        [&] {
            return model->state() == State::running && model->latest() && model->latest()->stage == LoadStage::load;
        },
        60s));
    ::kill(child, SIGKILL);
    finished();
    ASSERT_TRUE(model->lastSummary());
    EXPECT_EQ(model->lastSummary()->endReason, LoadEndReason::controlClosed);
    EXPECT_TRUE(hasEvent(model->events(), "A conexão de controle com o Probe caiu."));
    EXPECT_EQ(model->events().back().text, "Fim: a conexão com o Probe caiu.");
    EXPECT_EQ(model->lastSummary()->probeResult, std::nullopt);
    EXPECT_EQ(model->problem(), std::nullopt);
    EXPECT_EQ(history->runs().size(), 1u);
}

TEST_F(LoadRunTest, OneMinuteOfRampEndsOnTheTimeLimit) {
    model->baselineSeconds = 0;
    model->peakSeconds = 0;
    model->tickInterval = 2s;
    LoadSettings s = quietSettings();
    s.connections = 1;
    s.maxMinutes = 1;
    expertRun(s);
    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, loopback());
    finished();
    ASSERT_TRUE(model->lastSummary());
    const auto& run = *model->lastSummary();
    EXPECT_EQ(run.endReason, LoadEndReason::time);
    EXPECT_TRUE(hasEvent(run.events, "Limite de tempo (1 min) atingido."));
    EXPECT_EQ(run.probeResult->reason, "client");
    EXPECT_GE(run.duration, 60);
    EXPECT_EQ(run.peakDownloadMbps, 0.0) << "no peak ticks";
}

// Counters that grow by the same amount at every snapshot.
class FakeDriver final : public LoadDriver {
public:
    void start() override {}
    void apply(const load::LoadPlan&) override {}
    load::LoadSnapshot snapshot() override {
        const std::lock_guard lock(mutex_);
        ++snapshot_.attempts;
        snapshot_.bytesReceived += 1000;
        snapshot_.elapsed += 0.001;
        snapshot_.active = 10;
        return snapshot_;
    }
    void stop() override {}
    std::optional<double> originCPU() const override { return std::nullopt; }

private:
    std::mutex mutex_;
    load::LoadSnapshot snapshot_;
};

// Stopped while the upload peak is measured, with a fill asked for: the
// record holds what ran, no fill and no upload peak.
TEST_F(LoadRunTest, AStopDuringTheUploadPeakRecordsOnlyWhatRan) {
    model->tickInterval = 20ms;
    model->driverFactory = [](std::int64_t) { return std::make_shared<FakeDriver>(); };
    LoadSettings s = quietSettings();
    s.backgroundEnabled = true;
    s.backgroundPercent = 80;
    expertRun(s);
    model->observe(Model::Property::state, [&] {
        if (model->state() == State::peakUpload) model->stop();
    });
    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, loopback());
    finished();
    ASSERT_TRUE(model->lastSummary());
    const auto& run = *model->lastSummary();
    EXPECT_EQ(run.endReason, LoadEndReason::user);
    EXPECT_TRUE(run.peakDownloadMbps);
    EXPECT_FALSE(run.peakUploadMbps);
    EXPECT_FALSE(run.backgroundPercent) << "no fill ran";
    EXPECT_FALSE(run.backgroundTargetRxMbps || run.backgroundTargetTxMbps);
    const auto ran = LoadAnalysis::whatRan(run);
    EXPECT_EQ(ran, (LoadAnalysis::Ran{true, false, false, false}));
}

// Stopped during the fill, its control group of connections open: a stop in
// calibration, whose record counts no load connection reached.
TEST_F(LoadRunTest, AStopDuringTheFillIsAStopInCalibration) {
    model->tickInterval = 20ms;
    model->peakSeconds = 1;
    model->driverFactory = [](std::int64_t) { return std::make_shared<FakeDriver>(); };
    LoadSettings s = quietSettings();
    s.backgroundEnabled = true;
    s.backgroundPercent = 80;
    expertRun(s);
    model->observe(Model::Property::samples, [&] {
        if (model->latest() && model->latest()->stage == LoadStage::filling) model->stop();
    });
    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, loopback());
    finished();
    ASSERT_TRUE(model->lastSummary());
    const auto& run = *model->lastSummary();
    ASSERT_EQ(run.samples.back().stage, LoadStage::filling);
    EXPECT_EQ(run.samples.back().active, 10) << "the control group was open";
    EXPECT_GT(run.attempts, 0u);
    EXPECT_EQ(run.peakActive, 0) << "the control group is no load";
    EXPECT_TRUE(LoadAnalysis::stoppedInCalibration(run));
    EXPECT_TRUE(LoadAnalysis::countsControlGroup(run));
    const auto a = LoadAnalysis::analyze(run);
    EXPECT_FALSE(a.graded);
    EXPECT_EQ(a.ran, (LoadAnalysis::Ran{true, true, true, false}));
}

// A driver that receives at a set rate, a second of it per snapshot: its
// first plan (a peak) at `peak` Mbit/s, every later one at `after`.
class RateDriver final : public LoadDriver {
public:
    RateDriver(double peak, double after) : peak_(peak), after_(after) {}
    void start() override {}
    void apply(const load::LoadPlan&) override {
        const std::lock_guard lock(mutex_);
        ++plans_;
    }
    load::LoadSnapshot snapshot() override {
        const std::lock_guard lock(mutex_);
        snapshot_.elapsed += 1;
        snapshot_.bytesReceived += static_cast<std::uint64_t>((plans_ <= 1 ? peak_ : after_) * 1e6 / 8);
        return snapshot_;
    }
    void stop() override {}
    std::optional<double> originCPU() const override { return std::nullopt; }

private:
    const double peak_, after_;
    std::mutex mutex_;
    int plans_ = 0;
    load::LoadSnapshot snapshot_;
};

// The fill held 2 of its 8 Mbit/s while the load connections carried 1 more:
// the live alert and the record's statistics watch each second's whole
// rate, 3 Mbit/s, the load's bytes with the fill's.
TEST_F(LoadRunTest, TheThroughputAlertWatchesTheWholeRate) {
    model->tickInterval = 20ms;
    int made = 0;
    model->driverFactory = [&made](std::int64_t) -> std::shared_ptr<LoadDriver> {
        // Download fill, upload fill, then the engine of the control group and the load.
        ++made;
        if (made == 1) return std::make_shared<RateDriver>(10, 2);
        if (made == 2) return std::make_shared<RateDriver>(0, 0);
        return std::make_shared<RateDriver>(1, 1);
    };
    LoadSettings s = quietSettings();
    s.backgroundEnabled = true;
    s.backgroundPercent = 80;
    s.backgroundDirection = load::LoadStreamDirection::download;
    expertRun(s);
    int loaded = 0;
    model->observe(Model::Property::samples, [&] {
        if (model->latest() && model->latest()->stage == LoadStage::load && ++loaded == 6) model->stop();
    });
    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, loopback());
    finished();
    ASSERT_TRUE(model->lastSummary());
    const auto& run = *model->lastSummary();
    ASSERT_NEAR(run.backgroundTargetRxMbps.value_or(0), 8, 1e-9);
    EXPECT_NEAR(run.samples.back().rxMbps, 3, 1e-9) << "the fill and the load together";
    EXPECT_NEAR(run.samples.back().backgroundRxMbps.value_or(0), 2, 1e-9);
    EXPECT_TRUE(hasEvent(run.events, "O download caiu para 3,00 Mbps (38% do pedido de 8,00 Mbps)."));
    ASSERT_TRUE(run.downloadStats);
    EXPECT_NEAR(run.downloadStats->sustainedMbps, 3, 1e-9);
    EXPECT_NEAR(run.meanRxMbpsUnderLoad.value_or(0), 3, 1e-9);
}

TEST_F(LoadRunTest, TheLiveSamplesThinTheirOlderHalf) {
    model->baselineSeconds = 0;
    model->peakSeconds = 0;
    model->tickInterval = 1ms;
    model->driverFactory = [](std::int64_t) { return std::make_shared<FakeDriver>(); };
    expertRun(quietSettings());
    std::vector<double> times;
    std::vector<LoadSample> thinned;
    model->observe(Model::Property::samples, [&] {
        const auto& samples = model->samples();
        if (samples.size() == times.size() + 1) times.push_back(samples.back().t);
        if (thinned.empty() && samples.size() < times.size()) thinned = samples;
    });
    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, loopback());
    ASSERT_TRUE(pump([&] { return !thinned.empty(); }, 120s));
    model->stop();
    finished();
    // The 7,201st sample arrives with the thinning itself.
    ASSERT_EQ(times.size(), 7200u);
    ASSERT_EQ(thinned.size(), 1800u + 3601u);
    for (std::size_t i = 0; i < 1800; ++i) ASSERT_EQ(thinned[i].t, times[2 * i + 1]) << i;
    for (std::size_t j = 0; j < 3600; ++j) ASSERT_EQ(thinned[1800 + j].t, times[3600 + j]) << j;
    EXPECT_GT(thinned.back().t, times.back());
    EXPECT_LE(model->lastSummary()->samples.size(), 1800u);
}

// Counters that start over once, as a driver that was replaced would.
class RestartingDriver final : public LoadDriver {
public:
    void start() override {}
    void apply(const load::LoadPlan&) override {}
    load::LoadSnapshot snapshot() override {
        const std::lock_guard lock(mutex_);
        ++calls_;
        load::LoadSnapshot s;
        s.elapsed = 0.01 * calls_;
        const std::uint64_t n = calls_ < 8 ? 1000 * calls_ : 10 * (calls_ - 8);
        s.attempts = s.accepted = s.responses = s.bytesReceived = s.bytesSent = n;
        s.failures.refused = n;
        s.active = 3;
        return s;
    }
    void stop() override {}
    std::optional<double> originCPU() const override { return std::nullopt; }

private:
    std::mutex mutex_;
    std::uint64_t calls_ = 0;
};

TEST_F(LoadRunTest, ACounterThatFallsCountsNothing) {
    model->baselineSeconds = 0;
    model->peakSeconds = 0;
    model->tickInterval = 1ms;
    model->driverFactory = [](std::int64_t) { return std::make_shared<RestartingDriver>(); };
    expertRun(quietSettings());
    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, loopback());
    ASSERT_TRUE(pump([&] { return model->samples().size() >= 20; }));
    model->stop();
    finished();
    // Three such drivers (the two background ones and the main one) add up;
    // a fall taken modulo 2^64 would give figures near 1.8e19.
    bool sawFall = false;
    for (const auto& s : model->samples()) {
        EXPECT_LE(s.attempts, 1000.0 / 0.01 + 1) << s.t;
        EXPECT_LE(s.failures.refused, 3000u) << s.t;
        EXPECT_LE(s.rxMbps, 3 * 1000.0 * 8 / 0.01 / 1e6 + 1e-9) << s.t;
        sawFall = sawFall || s.attempts == 0;
    }
    EXPECT_TRUE(sawFall);
}

TEST_F(LoadRunTest, ClosingTheModelStopsItsRunAndWaitsForIt) {
    model->baselineSeconds = 0;
    model->peakSeconds = 0;
    model->fillSeconds = 0;
    model->addToTarget(-100000);
    model->setPanelMode(LoadPanelMode::normal);
    model->start(probeAt(IPv4Address(127, 0, 0, 1), port), std::nullopt, loopback());
    EXPECT_EQ(model->level(), 1000);
    ASSERT_TRUE(pump([&] { return model->state() == State::running; }));
    // Beside a Normal-panel run the level control edits only the Expert panel.
    model->setLevel(77);
    EXPECT_EQ(model->level(), 1000);
    EXPECT_EQ(model->settings().connections, 77);
    EXPECT_EQ(model->runSettings(), LoadSettings::normal(1000));
    model.reset();
    EXPECT_EQ(inhibitor->counts->held, 0);
    EXPECT_TRUE(eventually([&] {
        const auto status = server->status();
        return !status.load || status.load->active == 0;
    })) << "the probe was told to stop";
    EXPECT_TRUE(history->runs().empty()) << "no record without the model";
}

class OriginLoadRunTest : public OriginFixture, public LoadModelFixture {
protected:
    void TearDown() override {
        model.reset();
        OriginFixture::TearDown();
    }
};

TEST_F(OriginLoadRunTest, TheOriginProbeGeneratesTheLoadAndMapsThePath) {
    model->baselineSeconds = 1;
    model->peakSeconds = 1;
    model->fillSeconds = 0;
    model->peakCapMbps = 50;
    model->setPanelMode(LoadPanelMode::expert);
    LoadSettings s = quietSettings();
    s.connections = 20;
    model->setSettings(s);
    HeldRuns held;
    model->ownTest = held.hook();
    model->start(probeAt(targetAddress, targetPort), probeAt(originAddress, port, {"load", "peer"}), loopback());
    EXPECT_EQ(model->interfaceLabel(), "Bancada (Probe de origem)");
    // The target, and the origin that generates its load and is seen by it;
    // the loopback context names no address of this computer.
    ASSERT_EQ(held.runs.size(), 1u);
    EXPECT_EQ(held.runs[0].probes, (std::vector<IPv4Address>{targetAddress, originAddress}));
    EXPECT_EQ(held.runs[0].clients, std::set<IPv4Address>{originAddress});
    ASSERT_TRUE(pump([&] { return model->state() == State::running || model->state() == State::idle; }, 120s));
    ASSERT_TRUE(eventually(
        [&] {
            main.drain();
            const auto status = target->status();
            return status.load && status.load->active >= 20;
        },
        30s))
        << "the origin's engine holds the connections on the target";
    ASSERT_TRUE(pump([&] { return model->latest() && model->latest()->active >= 20; }, 30s));
    model->stop();
    ASSERT_TRUE(pump([&] { return model->state() == State::idle; }, 90s));
    history->waitForFileWork();

    EXPECT_EQ(model->problem(), std::nullopt);
    ASSERT_TRUE(model->origin());
    EXPECT_EQ(model->origin()->version, "9.9.9");
    if (readyMessage.contains("loadCapacity"))
        EXPECT_EQ(model->localCapacity().maxConnections,
                  readyMessage["loadCapacity"]["maxConnections"].get<std::int64_t>());
    ASSERT_TRUE(model->pathMap());
    EXPECT_TRUE(hasEvent(model->events(), "Caminho: "));
    ASSERT_TRUE(model->lastSummary());
    const auto& run = *model->lastSummary();
    EXPECT_EQ(run.origin, model->origin());
    EXPECT_EQ(run.interface, "Bancada (Probe de origem)");
    EXPECT_GE(run.accepted, 20u);
    ASSERT_TRUE(run.probeResult);
    EXPECT_EQ(run.probeResult->reason, "client");
    EXPECT_EQ(inhibitor->counts->held, 0);
    EXPECT_EQ(held.runs[0].turnedAwayBusy, false);
}

// A TCP relay to the origin for one client, on 127.0.0.1 in the caller's
// namespace. stall() stops it reading either side, so what the client sends
// piles up in its own send buffer; hangUp() then ends the client's reading
// side, as a peer that stopped listening and went away half-way.
class StallingRelay {
public:
    explicit StallingRelay(std::uint16_t originPort) : originPort_(originPort) {
        listener_ = boundSocket(SOCK_STREAM, 0);
        EXPECT_GE(listener_, 0);
        port = localPort(listener_);
        thread_ = std::thread([this] { serve(); });
    }
    ~StallingRelay() {
        done_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        for (int fd : {client_.load(), upstream_, listener_})
            if (fd >= 0) ::close(fd);
    }
    StallingRelay(const StallingRelay&) = delete;
    StallingRelay& operator=(const StallingRelay&) = delete;

    void stall() { stalled_ = true; }
    void hangUp() { ::shutdown(client_.load(), SHUT_WR); }
    // The client's end of its connection to the relay: local port 0 until it came.
    std::uint16_t clientPort() const { return clientPort_.load(); }

    std::uint16_t port = 0;

private:
    void serve() {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int client = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (client < 0) return;
        upstream_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in origin{};
        origin.sin_family = AF_INET;
        origin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        origin.sin_port = htons(originPort_);
        if (::connect(upstream_, reinterpret_cast<sockaddr*>(&origin), sizeof origin) != 0) {
            ::close(client);
            return;
        }
        client_ = client;
        clientPort_ = ntohs(peer.sin_port);
        char buffer[4096];
        while (!done_) {
            if (stalled_) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            pollfd fds[2] = {{client, POLLIN, 0}, {upstream_, POLLIN, 0}};
            if (::poll(fds, 2, 10) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                if (::send(fds[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return;
            }
        }
    }

    std::uint16_t originPort_;
    int listener_ = -1;
    int upstream_ = -1;
    std::atomic<int> client_{-1};
    std::atomic<std::uint16_t> clientPort_{0};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// What the calling thread's namespace holds unsent or unacknowledged on the
// IPv4 TCP socket with that local port on 127.0.0.1; none when there is none.
std::optional<std::uint64_t> sendQueue(std::uint16_t localPort) {
    std::ifstream table("/proc/thread-self/net/tcp");
    std::string line;
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", localPort);
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (local != wanted) continue;
        return std::stoull(queues.substr(0, queues.find(':')), nullptr, 16);
    }
    return std::nullopt;
}

// The origin and the target in a namespace of the test whose TCP buffers are
// a few kilobytes, so that a control connection nobody reads fills within
// seconds; the model reaches the origin through a relay that can stall.
class StalledOriginLoadRunTest : public OriginFixture, public LoadModelFixture {
protected:
    void SetUp() override {
        const std::string why = testnet::unavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        ServerFixture::SetUp();
        space = spaces.add("relay");
        for (const char* buffers : {"net/ipv4/tcp_wmem", "net/ipv4/tcp_rmem"})
            testnet::setSysctl(space, buffers, "4096 4096 4096");
        testnet::InNamespace in(space);
        auto origin = configuration();
        origin.peerOrigin = std::make_shared<NativePeerOrigin>();
        startServer(origin);
        startTarget();
    }
    void TearDown() override {
        model.reset();
        relay.reset();
        OriginFixture::TearDown();
    }

    testnet::Namespaces spaces;
    std::string space;
    std::unique_ptr<StallingRelay> relay;
};

// The relayed echo monitor sends on the control connection: when the peer
// stops reading, its sender blocks on the full buffer, and the keepalive with
// it, each for up to the connection's 5 s send time-out. When the peer then
// goes, the run ends with the control closed and its stop wakes them at once
// instead of waiting that out.
TEST_F(StalledOriginLoadRunTest, AStopBesideSendersBlockedOnTheControlReturnsAtOnce) {
    testnet::InNamespace in(space);
    relay = std::make_unique<StallingRelay>(port);
    model->baselineSeconds = 0;
    model->peakSeconds = 0;
    model->fillSeconds = 0;
    model->tickInterval = 100ms;
    model->driverFactory = [](std::int64_t) { return std::make_shared<FakeDriver>(); };
    model->setPanelMode(LoadPanelMode::expert);
    model->setSettings(quietSettings());
    model->start(probeAt(targetAddress, targetPort), probeAt(originAddress, relay->port, {"load", "peer"}), loopback());
    ASSERT_TRUE(pump([&] { return model->latest() && model->latest()->stage == LoadStage::load; }, 60s));
    ASSERT_NE(relay->clientPort(), 0);

    relay->stall();
    // Full once nothing more leaves this side: the echoes, 50 a second, stay queued.
    std::optional<std::uint64_t> queued, before;
    int steady = 0;
    ASSERT_TRUE(pump(
        [&] {
            before = queued;
            queued = sendQueue(relay->clientPort());
            steady = queued && *queued > 0 && queued == before ? steady + 1 : 0;
            if (steady < 20) std::this_thread::sleep_for(25ms);
            return steady >= 20;  // 0,5 s without a byte more
        },
        60s))
        << "the control connection never filled";
    ASSERT_EQ(model->state(), State::running);

    relay->hangUp();
    const auto hungUp = std::chrono::steady_clock::now();
    ASSERT_TRUE(pump([&] { return model->state() == State::idle; }, 60s));
    const auto stopping = std::chrono::steady_clock::now() - hungUp;
    EXPECT_LT(stopping, 2500ms) << "the stop waited out a send time-out: "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(stopping).count() << " ms";
    history->waitForFileWork();
    ASSERT_TRUE(model->lastSummary());
    EXPECT_EQ(model->lastSummary()->endReason, LoadEndReason::controlClosed);
    EXPECT_EQ(model->events().back().text, "Fim: a conexão com o Probe caiu.");
    EXPECT_EQ(inhibitor->counts->held, 0);
}

}  // namespace
}  // namespace kestrava::testing
