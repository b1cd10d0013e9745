#include "LanCore/Sockets/SocketError.hpp"
#include "SpeedTest/Engine/Measurement/LossMonitor.hpp"
#include "Support/NetworkNamespace.hpp"
#include "Support/TempFolder.hpp"
#include "Support/ThreadCapabilities.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Role = LossMonitor::Role;
using Phase = LossMonitor::Phase;

const IPv4Address loopback(127, 0, 0, 1);
const IPv4Address peer(10, 77, 0, 2);
const IPv4Address silent(10, 77, 0, 3);
const IPv4Address noRoute(10, 99, 0, 1);

template <typename Predicate>
bool eventually(Predicate&& predicate, std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return predicate();
}

TEST(LossMonitorTests, InternetTargetsAndNoTargets) {
    NetworkContext context;
    EXPECT_EQ(LossMonitor::internetTargets(context),
              (std::vector<LossMonitor::Target>{{LossMonitor::publicAddress, Role::internet}}));
    context.gateway = IPv4Address(192, 168, 1, 1);
    EXPECT_EQ(LossMonitor::internetTargets(context),
              (std::vector<LossMonitor::Target>{{IPv4Address(192, 168, 1, 1), Role::gateway},
                                                {LossMonitor::publicAddress, Role::internet}}));

    LossMonitor none({}, std::nullopt);
    const auto began = Clock::now();
    none.run();
    EXPECT_LT(Clock::now() - began, 100ms);
    EXPECT_TRUE(none.packetLoss().empty());
    EXPECT_TRUE(none.noTargetResponds());  // with no targets at all
    EXPECT_FALSE(none.networkLatency(Role::target).has_value());
}

// This host in a namespace of its own, ping allowed, with a neighbour that
// answers (10.77.0.2) and one that ignores every echo (10.77.0.3).
class LossMonitorNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
        host = spaces.add("loss");
        const auto answering = spaces.add("peer");
        const auto quiet = spaces.add("quiet");
        testnet::Namespaces::link(host, "l0", "10.77.0.1/24", answering, "p0", "10.77.0.2/24");
        // The quiet neighbour hangs off a second veth on the same subnet.
        testnet::Namespaces::link(host, "l1", "10.77.0.11/32", quiet, "q0", "10.77.0.3/24");
        testnet::must({"ip", "-n", host, "route", "add", "10.77.0.3/32", "dev", "l1"});
        testnet::must({"ip", "-n", quiet, "route", "add", "10.77.0.11/32", "dev", "q0"});
        testnet::setSysctl(quiet, "net/ipv4/icmp_echo_ignore_all", "1");
        peerNamespace = answering;
        testnet::Namespaces::allowPing(host);
    }

    // Runs the monitor as the engine does, on a thread of its own inside the namespace.
    std::future<void> start(LossMonitor& monitor, std::stop_token stop = {}) {
        return std::async(std::launch::async, [this, &monitor, stop] {
            testnet::InNamespace in(host);
            monitor.run(stop);
        });
    }

    testnet::Namespaces spaces;
    std::string host, peerNamespace;
};

TEST_F(LossMonitorNetwork, CountsEchoesPerTargetAndPhase) {
    LossMonitor monitor(
        {{loopback, Role::target}, {silent, Role::internet}, {peer, Role::gateway}, {silent, Role::gateway}},
        std::nullopt);
    auto run = start(monitor);
    // Before every check is done nothing is decided, even once the answering
    // ones have finished.
    ASSERT_TRUE(eventually([&] { return monitor.packetLoss().size() >= 2; }));
    EXPECT_FALSE(monitor.noTargetResponds());
    EXPECT_EQ(monitor.idleReplyCount(), 0);  // sampling waits for every check
    // The silent targets need three attempts of 1 s.
    ASSERT_TRUE(eventually([&] { return monitor.packetLoss().size() == 4; }));
    std::this_thread::sleep_for(400ms);
    monitor.setPhase(Phase::download);
    std::this_thread::sleep_for(400ms);
    monitor.setPhase(Phase::upload);
    std::this_thread::sleep_for(400ms);
    const auto stopping = Clock::now();
    monitor.stop();
    ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
    EXPECT_LT(Clock::now() - stopping, 1s);

    const auto loss = monitor.packetLoss();
    ASSERT_EQ(loss.size(), 4u);  // in the targets' order
    EXPECT_EQ(loss[0].address, loopback);
    EXPECT_TRUE(loss[0].responded);
    EXPECT_EQ(loss[1].address, silent);
    EXPECT_EQ(loss[1].role, Role::internet);
    EXPECT_FALSE(loss[1].responded);
    EXPECT_EQ(loss[1].sent, 0);
    EXPECT_EQ(loss[2].address, peer);
    EXPECT_TRUE(loss[2].responded);
    EXPECT_FALSE(loss[3].responded);
    for (int i : {0, 2}) {
        // Every cycle of 100 ms echoes each answering target; none is lost
        // here, and echoes cut short by the stop do not count.
        EXPECT_GT(loss[i].sent, 8);
        EXPECT_EQ(loss[i].received, loss[i].sent);
        for (Phase phase : LossMonitor::allPhases) {
            const auto counts = monitor.phaseCounts({loss[i].address, loss[i].role}, phase);
            EXPECT_GE(counts.sent, 2) << int(phase);
            EXPECT_EQ(counts.rtts.size(), static_cast<std::size_t>(counts.received));
        }
    }
    EXPECT_FALSE(monitor.noTargetResponds());
    EXPECT_GT(monitor.idleReplyCount(), 0);

    const auto gateway = monitor.networkLatency(Role::gateway);
    ASSERT_TRUE(gateway.has_value());
    EXPECT_EQ(gateway->address, peer);
    EXPECT_GT(gateway->download.received, 0);
    EXPECT_TRUE(gateway->upload.meanMs.has_value());
    ASSERT_TRUE(monitor.networkLatency(Role::target).has_value());
    // The first internet target did not answer.
    EXPECT_FALSE(monitor.networkLatency(Role::internet).has_value());
}

TEST_F(LossMonitorNetwork, NobodyAnsweringEndsAfterTheChecks) {
    LossMonitor monitor({{noRoute, Role::gateway}, {silent, Role::internet}}, std::nullopt);
    auto run = start(monitor);
    // The unroutable one fails at once; the silent one still waits.
    ASSERT_TRUE(eventually([&] { return monitor.packetLoss().size() == 1; }));
    EXPECT_FALSE(monitor.noTargetResponds());
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(monitor.noTargetResponds());
    EXPECT_EQ(monitor.packetLoss().size(), 2u);
    EXPECT_EQ(monitor.idleReplyCount(), 0);
}

TEST_F(LossMonitorNetwork, CancelledEchoesCountAsLostOnlyWithoutStop) {
    for (bool announced : {true, false}) {
        testnet::setSysctl(peerNamespace, "net/ipv4/icmp_echo_ignore_all", "0");
        LossMonitor monitor({{peer, Role::gateway}}, std::nullopt);
        std::stop_source cancel;
        auto run = start(monitor, cancel.get_token());
        ASSERT_TRUE(eventually([&] { return monitor.phaseCounts({peer, Role::gateway}, Phase::idle).received >= 3; }));
        // The peer falls silent: the next echoes stay outstanding.
        testnet::setSysctl(peerNamespace, "net/ipv4/icmp_echo_ignore_all", "1");
        std::this_thread::sleep_for(400ms);
        const auto before = monitor.packetLoss().at(0);
        if (announced) monitor.stop();
        const auto stopping = Clock::now();
        cancel.request_stop();
        ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
        EXPECT_LT(Clock::now() - stopping, 1s);
        const auto after = monitor.packetLoss().at(0);
        EXPECT_EQ(after.received, before.received);
        if (announced)
            EXPECT_EQ(after.sent, before.sent) << "echoes cut short by the end are not losses";
        else
            EXPECT_GT(after.sent, after.received + 2) << "interrupted echoes count as sent, not received";
    }
}

TEST_F(LossMonitorNetwork, TargetAnsweringOnlyTheThirdCheckIsSampled) {
    // The peer drops its first two echo requests (84 bytes each).
    testing::TempFolder folder;
    testnet::Namespaces::nft(peerNamespace,
                             "table inet kvcheck {\n"
                             "  chain input {\n"
                             "    type filter hook input priority 0; policy accept;\n"
                             "    icmp type echo-request quota until 168 bytes drop\n"
                             "  }\n"
                             "}\n",
                             (folder / "check.nft").string());
    LossMonitor monitor({{peer, Role::gateway}}, std::nullopt);
    const auto began = Clock::now();
    auto run = start(monitor);
    ASSERT_TRUE(eventually([&] { return monitor.packetLoss().size() == 1; }));
    EXPECT_GE(Clock::now() - began, 2s);  // two attempts timed out first
    EXPECT_TRUE(monitor.packetLoss()[0].responded);
    ASSERT_TRUE(eventually([&] { return monitor.idleReplyCount() >= 3; }));
    monitor.stop();
    ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
    const auto loss = monitor.packetLoss()[0];
    EXPECT_EQ(loss.received, loss.sent);  // the check's attempts count nowhere
}

TEST_F(LossMonitorNetwork, AZeroIntervalEchoesAtTheShortestPause) {
    LossMonitor monitor({{loopback, Role::target}}, std::nullopt, std::chrono::nanoseconds(0), 2.5);
    std::stop_source cancel;
    auto run = start(monitor, cancel.get_token());
    ASSERT_TRUE(eventually([&] { return monitor.idleReplyCount() >= 1; }));
    std::this_thread::sleep_for(300ms);
    monitor.stop();
    cancel.request_stop();
    ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
    // One cycle per 10 ms at most: some thirty-odd echoes, not thousands.
    EXPECT_LE(monitor.packetLoss().at(0).sent, 60);
}

TEST(LossMonitorRefused, WhereICMPSocketsAreRefusedItReturnsAtOnceAndSaysWhy) {
    if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    testnet::Namespaces spaces;
    const auto ns = spaces.add("noping");
    testnet::setSysctl(ns, "net/ipv4/ping_group_range", "1 0");
    LossMonitor monitor({{loopback, Role::target}}, std::nullopt);
    const auto began = Clock::now();
    {
        testnet::InNamespace in(ns);
        testnet::WithoutCapability noRaw(CAP_NET_RAW);
        monitor.run();
    }
    EXPECT_LT(Clock::now() - began, 500ms);
    EXPECT_TRUE(monitor.packetLoss().empty());
    EXPECT_FALSE(monitor.noTargetResponds());
    EXPECT_FALSE(monitor.networkLatency(Role::target).has_value());
    EXPECT_EQ(monitor.unmeasured(),
              "Perda de pacotes não medida: o sistema não permite ping a este usuário (ajuste "
              "net.ipv4.ping_group_range) e o app não pode abrir um socket ICMP bruto.");
    EXPECT_EQ(LossMonitor::unmeasuredText(EMFILE),
              "Perda de pacotes não medida: socket ICMP: o processo esgotou seus descritores de arquivo");
}

TEST(LossMonitorRefused, WithARawSocketAllowedTheLossIsStillMeasured) {
    if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    testnet::Namespaces spaces;
    const auto ns = spaces.add("rawping");
    testnet::setSysctl(ns, "net/ipv4/ping_group_range", "1 0");
    LossMonitor monitor({{loopback, Role::target}}, std::nullopt);
    auto run = std::async(std::launch::async, [&] {
        testnet::InNamespace in(ns);
        monitor.run();
    });
    ASSERT_TRUE(eventually([&] { return monitor.idleReplyCount() >= 3; }));
    monitor.stop();
    ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(monitor.packetLoss().size(), 1u);
    EXPECT_TRUE(monitor.packetLoss()[0].responded);
    EXPECT_FALSE(monitor.unmeasured());
}

}  // namespace
}  // namespace kestrava
