// The protocol client measuring through a real origin towards a real target:
// the figures are the origin's own counters.
#include <thread>

#include "OriginFixture.hpp"
#include "SpeedTest/Probe/Planes/EchoProber.hpp"
#include "SpeedTest/Probe/Planes/RemoteTCPPlane.hpp"
#include "SpeedTest/Probe/Planes/RemoteUDPReceiver.hpp"
#include "SpeedTest/Probe/Planes/RemoteUDPSender.hpp"
#include "SpeedTest/Probe/Planes/UDPPacingPlan.hpp"
#include "Support/PacedStream.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;

namespace {

using O = KVTPOutgoing;
using In = KVTPIncoming;

template <typename T>
T expectMessage(KVTPControl& control, double seconds = 15) {
    return control.expect(seconds, "mensagem do teste", [](const KVTPIncoming& m) -> std::optional<T> {
        if (auto* value = m.get<T>()) return *value;
        return std::nullopt;
    });
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

class OriginMeasurementTest : public OriginFixture {
protected:
    void SetUp() override {
        OriginFixture::SetUp();
        auto peer = KVTPControl::openPeer(originAddress, port, std::nullopt, 5, targetAddress, targetPort);
        control = peer.control;
        ready = peer.ready;
        control->send(O::Hello{KVTP::clientDescription()});
        session = expectMessage<In::Welcome>(*control).session;
    }
    void TearDown() override {
        if (control) control->close();
        OriginFixture::TearDown();
    }

    std::shared_ptr<KVTPControl> control;
    PeerReady ready;
    KVTPSession session;
};

TEST_F(OriginMeasurementTest, DownloadIsCountedByTheOriginToTheLastByteTheTargetSent) {
    ASSERT_TRUE(ready.local);
    control->send(O::TCP{O::TCPTestDirection::download, 3, 2});
    (void)expectMessage<In::Ready>(*control);
    auto plane = RemoteTCPPlane::open(control, SpeedDirection::download, 3);
    const auto result = expectMessage<In::TCPResult>(*control, 20);
    ASSERT_TRUE(result.txBytes);
    ASSERT_TRUE(waitUntil([&] { return plane->finishedAll(); }, 10s));
    EXPECT_EQ(plane->bytes(), *result.txBytes) << "every byte the target sent reached the origin";
    const auto counters = plane->counters();
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->txBytes, 0u);
    EXPECT_EQ(counters->finished, 3);
    ASSERT_TRUE(counters->rxSeconds);
    EXPECT_GT(*counters->rxSeconds, 1.5);
    EXPECT_LT(*counters->rxSeconds, 6.0);
    plane->cleanup();
}

TEST_F(OriginMeasurementTest, UploadSendsFromTheTargetsStartAndReportsTheSenderSide) {
    control->send(O::TCP{O::TCPTestDirection::upload, 2, 2});
    (void)expectMessage<In::Ready>(*control);
    auto plane = RemoteTCPPlane::open(control, SpeedDirection::upload, 2);
    const auto result = expectMessage<In::TCPResult>(*control, 20);
    ASSERT_TRUE(result.rxBytes);
    EXPECT_GT(*result.rxBytes, 1'000'000u);
    ASSERT_TRUE(waitUntil([&] { return plane->finishedAll(); }, 10s));
    EXPECT_GE(plane->bytes(), *result.rxBytes) << "the origin sent at least what the target counted";
    const auto counters = plane->counters();
    ASSERT_TRUE(counters && counters->tcp);
    EXPECT_EQ(counters->rxBytes, 0u);
    EXPECT_EQ(counters->tcp->txBytes, counters->txBytes);
    const auto stats = plane->senderStats();
    EXPECT_EQ(stats.source, speedresult::Side::origin);
    EXPECT_TRUE(stats.rttMinMs.has_value());
    plane->cleanup();
}

// The target's "started" may pass through the origin before its own streams
// are on record: the upload must start either way.
TEST_F(OriginMeasurementTest, RepeatedShortUploadsAlwaysStartSending) {
    for (int round = 0; round < 50; ++round) {
        control->send(O::TCP{O::TCPTestDirection::upload, 1, 1});
        (void)expectMessage<In::Ready>(*control);
        auto plane = RemoteTCPPlane::open(control, SpeedDirection::upload, 1);
        (void)expectMessage<In::Started>(*control);
        ASSERT_TRUE(waitUntil([&] { return plane->bytes() > 0; }, 5s)) << "round " << round << " never sent";
        control->send(O::Stop{});
        ASSERT_TRUE(waitUntil([&] { return plane->finishedAll(); }, 10s)) << "round " << round;
        plane->cleanup();
        // What the stop leaves behind (a result or an error) is not this test's business.
        std::this_thread::sleep_for(20ms);
        try {
            for (;;) (void)control->next(0.2, "resto do teste");
        } catch (const ProbeFailure& failure) {
            ASSERT_EQ(failure.kind(), ProbeFailure::Kind::noResponse) << failure;
        }
    }
}

TEST_F(OriginMeasurementTest, UDPDownloadIsReceivedAndSummedUpByTheOrigin) {
    const UDPPacingPlan plan{20, 1000, 1};
    const PacedStream stream{plan.intervalNs(), plan.packetCount(), plan.duration};
    auto receiver = std::make_shared<RemoteUDPReceiver>(control, plan.packetSize, plan.packetCount());
    receiver->start();
    const auto began = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };
    control->send(O::UDP{SpeedDirection::download, plan.rateMbps, plan.packetSize, plan.duration});
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!receiver->isRegistered() && std::chrono::steady_clock::now() < deadline) {
        receiver->sendRegister(targetPort);
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(receiver->isRegistered());
    (void)expectMessage<In::Ready>(*control);
    const auto done = expectMessage<In::UdpDone>(*control, 15);
    expectShortOnlyPastTheHardEnd(done.sent, stream, since());
    EXPECT_TRUE(waitUntil([&] { return receiver->liveSummary().unique > 0; }, 2s));
    const auto summary = receiver->finish();
    const double over = since();
    EXPECT_EQ(summary.unique, done.sent);
    EXPECT_EQ(summary.duplicates, 0);
    // What came over the arrivals' span, inside the test's time, and with no
    // burst not much above the asked rate.
    ASSERT_TRUE(summary.jitterMs && summary.receivedMbps);
    EXPECT_GE(*summary.receivedMbps, static_cast<double>(done.sent - 1) * 1000 * 8 / over / 1e6);
    EXPECT_LE(*summary.receivedMbps, 20.0 * 1.2);
}

TEST_F(OriginMeasurementTest, UDPUploadIsSentByTheOriginAndCountedWholeByTheTarget) {
    const UDPPacingPlan plan{20, 1000, 1};
    control->send(O::UDP{SpeedDirection::upload, plan.rateMbps, plan.packetSize, plan.duration});
    const auto udpReady = expectMessage<In::Ready>(*control);
    ASSERT_TRUE(udpReady.udpPort);
    auto sender = std::make_shared<RemoteUDPSender>(control, *udpReady.udpPort, plan);
    const auto began = std::chrono::steady_clock::now();
    sender->start();
    ASSERT_TRUE(waitUntil([&] { return !sender->isRunning(); }, 10s));
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const auto outcome = sender->outcome();
    ASSERT_TRUE(outcome);
    expectShortOnlyPastTheHardEnd(outcome->sent, {plan.intervalNs(), plan.packetCount(), plan.duration}, ran);
    EXPECT_FALSE(outcome->refused);
    EXPECT_EQ(sender->live().packets.load(), outcome->sent);
    control->send(O::UdpDone{outcome->sent});
    const auto result = expectMessage<In::UDPResult>(*control);
    EXPECT_EQ(result.received, outcome->sent);
    EXPECT_EQ(result.lost, 0);
    sender->stop();
}

TEST_F(OriginMeasurementTest, EchoesTravelFromTheOriginAndComeBackAsItsTimes) {
    auto prober = EchoProber::relayed(control, targetAddress, targetPort, 64);
    prober->start();
    for (int i = 0; i < 10; ++i) {
        prober->sendOne();
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(waitUntil([&] { return prober->mean(EchoProber::Phase::idle).count == 10; }, 5s))
        << prober->mean(EchoProber::Phase::idle).count << " answered";
    const auto idle = prober->idleLatency("destino");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->samples, 10);
    EXPECT_GT(idle->ms, 0.0);
    EXPECT_LT(idle->ms, 100.0);
    prober->close();
}

}  // namespace
