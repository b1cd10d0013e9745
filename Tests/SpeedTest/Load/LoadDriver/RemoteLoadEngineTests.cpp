#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LoadEngine/Types/LoadPlan.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Load/LoadDriver/LocalLoadDriver.hpp"
#include "SpeedTest/Load/LoadDriver/RemoteLoadEngine.hpp"
#include "SpeedTest/Probe/Control/LoadTestHolder.hpp"
#include "SpeedTest/Probe/Origin/OriginFixture.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

using namespace std::chrono_literals;

namespace kestrava::testing {
namespace {

class RemoteLoadEngineTest : public OriginFixture {
protected:
    // Relaying to the target, introduced to it and with its load test ready.
    KVTPControl::Peer openLoadLink() {
        auto peer = KVTPControl::openPeer(originAddress, port, std::nullopt, 4, targetAddress, targetPort);
        takeLoadTest(*peer.control);
        return peer;
    }
    static load::LoadEngineConfiguration configurationFor(std::int64_t workers) {
        load::LoadEngineConfiguration c;
        c.workerThreads = workers;
        return c;
    }
    // An echo through the link: fails when something else (an origin's
    // "peer" error) ends the oldest waiting request.
    static bool echoAnswered(KVTPControl& control, std::uint32_t seq, const std::function<void()>& before) {
        try {
            const auto reply = control.hub().request(
                3, "eco",
                [&] {
                    before();
                    control.sendRaw(KVTPOutgoing::PeerEcho{seq, 16});
                },
                [seq](const KVTPIncoming& m) {
                    auto* r = m.get<KVTPIncoming::PeerEchoReply>();
                    return r && r->seq == seq;
                });
            return reply.is<KVTPIncoming::PeerEchoReply>();
        } catch (const ProbeFailure&) {
            return false;
        }
    }
    std::int64_t targetActive() const {
        const auto status = target->status();
        return status.load ? status.load->active : -1;
    }
};

TEST_F(RemoteLoadEngineTest, HoldsTwoHundredConnectionsOnTheTargetAndStopsForGood) {
    auto peer = openLoadLink();
    auto engine = RemoteLoadEngine::start(peer.control, 1, 2, configurationFor(2));
    engine->start();
    EXPECT_EQ(engine->engine(), 1);
    engine->apply(load::LoadPlan::concurrent(200, 1000, load::LoadTraffic::hold(1)));
    load::LoadSnapshot snapshot;
    EXPECT_TRUE(eventually(
        [&] {
            snapshot = engine->snapshot();
            return snapshot.active >= 200;
        },
        20s));
    EXPECT_EQ(snapshot.active, 200);
    EXPECT_TRUE(eventually([&] { return targetActive() >= 195; }, 10s)) << targetActive();
    EXPECT_LE(targetActive(), 200);

    // The same number again is the origin's refusal.
    try {
        (void)RemoteLoadEngine::start(peer.control, 1, 1, configurationFor(1));
        ADD_FAILURE() << "a second engine 1 started";
    } catch (const ProbeFailure& failure) {
        EXPECT_EQ(failure.kind(), ProbeFailure::Kind::probeError);
        EXPECT_EQ(failure.code(), "peer");
        EXPECT_EQ(failure.text(), "O motor de carga 1 já existe.");
    }

    engine->stop();
    const auto final = engine->snapshot();
    EXPECT_GE(final.established, 200u);
    EXPECT_EQ(final.active, 0) << "the origin's final snapshot";
    // Nothing goes to the origin any more: no error reply ends another request.
    EXPECT_TRUE(echoAnswered(*peer.control, 41, [&] {
        engine->apply(load::LoadPlan::idle());
        EXPECT_EQ(engine->snapshot(), final);
        engine->stop();
    }));
    EXPECT_TRUE(eventually([&] { return targetActive() <= 0; }, 15s));
    peer.control->close();
}

TEST_F(RemoteLoadEngineTest, TwoEnginesOnOneLinkEachGetTheirOwnSnapshots) {
    auto peer = openLoadLink();
    auto one = RemoteLoadEngine::start(peer.control, 1, 1, configurationFor(1));
    auto two = RemoteLoadEngine::start(peer.control, 2, 1, configurationFor(1));
    one->apply(load::LoadPlan::concurrent(10, 1000, load::LoadTraffic::hold(1)));
    two->apply(load::LoadPlan::concurrent(3, 1000, load::LoadTraffic::hold(1)));
    EXPECT_TRUE(eventually([&] { return one->snapshot().active == 10 && two->snapshot().active == 3; }, 15s));
    std::thread other([&] { two->stop(); });
    one->stop();
    other.join();
    EXPECT_GE(one->snapshot().established, 10u);
    EXPECT_GE(two->snapshot().established, 3u);
    EXPECT_LT(two->snapshot().established, 10u);
    peer.control->close();
}

TEST_F(RemoteLoadEngineTest, AKilledOriginLeavesTheLastCountersWithoutLatencies) {
    auto peer = openLoadLink();
    auto engine = RemoteLoadEngine::start(peer.control, 4, 1, configurationFor(1));
    engine->apply(load::LoadPlan::concurrent(20, 1000, load::LoadTraffic::hold(1)));
    load::LoadSnapshot last;
    ASSERT_TRUE(eventually(
        [&] {
            last = engine->snapshot();
            return last.active == 20;
        },
        15s));
    server->stop();
    server.reset();
    const auto started = UptimeClock::now();
    const auto after = engine->snapshot();
    EXPECT_LE(UptimeClock::now() - started, 3500ms);
    EXPECT_EQ(after.active, last.active);
    EXPECT_EQ(after.established, last.established);
    EXPECT_FALSE(after.connectTime || after.acceptTime || after.responseTime || after.checkTime);
    const auto stopping = UptimeClock::now();
    engine->stop();
    EXPECT_LE(UptimeClock::now() - stopping, 10500ms);
    EXPECT_EQ(engine->snapshot().established, last.established);
    EXPECT_FALSE(engine->originCPU().has_value() && *engine->originCPU() < 0);
    peer.control->close();
}

TEST_F(RemoteLoadEngineTest, ARefusedStartThrowsTheOriginsSentenceAndAClosedLinkFailsAtOnce) {
    // A plain link to the origin, never introduced to a target: the origin
    // refuses, and that refusal is what the caller gets.
    auto peer = KVTPControl::openPeer(originAddress, port, std::nullopt, 4, targetAddress, targetPort);
    try {
        (void)RemoteLoadEngine::start(peer.control, 3, 1, configurationFor(1));
        ADD_FAILURE() << "started without the target's welcome";
    } catch (const ProbeFailure& failure) {
        EXPECT_EQ(failure.text(), "Sem a apresentação do destino (welcome) ainda.");
    }
    peer.control->close();
    // A closed link fails at once.
    EXPECT_THROW((void)RemoteLoadEngine::start(peer.control, 3, 1, configurationFor(1)), ProbeFailure);
}

TEST(LocalLoadDriverTest, HasNoOriginCPUAndItsSnapshotNeverWaits) {
    load::LoadEngineConfiguration c;
    c.host = IPv4Address(127, 0, 0, 1);
    c.port = 9;
    c.session = std::vector<std::uint8_t>(16, 1);
    LocalLoadDriver driver(c);
    driver.start();
    EXPECT_FALSE(driver.originCPU());
    const auto started = UptimeClock::now();
    EXPECT_EQ(driver.snapshot().active, 0);
    EXPECT_LT(UptimeClock::now() - started, 500ms);
    driver.stop();
}

}  // namespace
}  // namespace kestrava::testing
