#include <gtest/gtest.h>

#include <net/if.h>

#include "LoadTestModelFixture.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "Support/NetworkNamespace.hpp"

using namespace std::chrono_literals;

namespace kestrava::testing {
namespace {

using Model = LoadTestModel;

// This computer and the probe in namespaces of their own, joined by a veth.
class LoadRunNamespaceTest : public ServerFixture, public LoadModelFixture {
protected:
    void SetUp() override {
        const std::string why = testnet::unavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        if (testnet::run({"nft", "--version"}) != 0) GTEST_SKIP() << "nft is missing";
        ServerFixture::SetUp();
        pc = spaces.add("pc");
        far = spaces.add("probe");
        testnet::Namespaces::link(pc, "pc0", "10.77.0.1/24", far, "p0", "10.77.0.2/24");
        {
            testnet::InNamespace in(far);
            auto c = configuration();
            c.bindAddress = probeAddress;
            startServer(std::move(c));
        }
        testnet::InNamespace in(pc);
        context.displayName = "Ethernet";
        context.interfaceName = "pc0";
        context.interfaceIndex = ::if_nametoindex("pc0");
    }
    void TearDown() override {
        model.reset();
        ServerFixture::TearDown();
    }

    const IPv4Address probeAddress{10, 77, 0, 2};
    testnet::Namespaces spaces;
    std::string pc;
    std::string far;
    NetworkContext context;
};

TEST_F(LoadRunNamespaceTest, TheRampBreaksWhereOnePacketInFiveIsLost) {
    model->baselineSeconds = 1;
    model->peakSeconds = 1;
    model->peakCapMbps = 20;
    LoadSettings s;
    s.connections = 100;
    s.rampStep = 100;
    s.rampEverySeconds = 5;
    s.rampLimit = 1000;
    s.backgroundEnabled = false;
    s.stopOnFailures = true;
    s.failurePercent = 2;
    s.stopOnLatency = false;
    s.stopAction = LoadStopAction::stop;
    s.maxMinutes = 0;
    model->setPanelMode(LoadPanelMode::expert);
    model->setSettings(s);
    bool lossy = false;
    model->observe(Model::Property::level, [&] {
        if (lossy || model->level() < 300 || model->state() != Model::RunState::running) return;
        lossy = true;
        testnet::Namespaces::nft(far,
                                 "table inet kvload {\n"
                                 "  chain input {\n"
                                 "    type filter hook input priority 0; policy accept;\n"
                                 "    th dport " +
                                     std::to_string(port) +
                                     " numgen random mod 5 == 0 drop\n"
                                     "  }\n"
                                     "}\n",
                                 (ServerFixture::folder / "load.nft").string());
    });
    DiscoveredProbe probe;
    probe.address = probeAddress;
    probe.tcpPort = port;
    probe.features = std::vector<std::string>{"load"};
    {
        // The run's thread, and every thread and socket it makes, stay in here.
        testnet::InNamespace in(pc);
        model->start(probe, std::nullopt, context);
    }
    ASSERT_TRUE(pump([&] { return model->state() == Model::RunState::idle; }, 120s));
    history->waitForFileWork();
    EXPECT_TRUE(lossy);
    ASSERT_TRUE(model->lastSummary());
    const auto& run = *model->lastSummary();
    EXPECT_EQ(run.endReason, LoadEndReason::condition);
    ASSERT_TRUE(run.breakingPoint);
    EXPECT_EQ(run.breakingPoint->level, 300);
    EXPECT_EQ(run.maxStableLevel, 200);
    EXPECT_EQ(run.interface, "Ethernet (pc0)");
    ASSERT_TRUE(run.probeResult);
    EXPECT_EQ(run.probeResult->reason, "client");
    // The record's echo loss is the whole run's, from the totals of every
    // stage; the loss under load, since 300, is the analysis's, which the
    // clean peak seconds do not water down.
    std::int64_t sent = 0, lost = 0, loadSent = 0, loadLost = 0;
    for (const auto& sample : run.samples) {
        sent += sample.echoSent;
        lost += sample.echoLost;
        if (sample.stage != LoadStage::load) continue;
        loadSent += sample.echoSent;
        loadLost += sample.echoLost;
    }
    const auto analysis = LoadAnalysis::analyze(run);
    ASSERT_TRUE(run.echoLossPercent && analysis.loadLossPercent);
    ASSERT_GT(sent, loadSent) << "the peak seconds sent echoes too";
    EXPECT_GT(lost, 0);
    EXPECT_NEAR(*run.echoLossPercent, 100.0 * static_cast<double>(lost) / static_cast<double>(sent), 1e-9);
    EXPECT_NEAR(*analysis.loadLossPercent, 100.0 * static_cast<double>(loadLost) / static_cast<double>(loadSent),
                1e-9);
    EXPECT_LT(*run.echoLossPercent, *analysis.loadLossPercent);
}

}  // namespace
}  // namespace kestrava::testing
