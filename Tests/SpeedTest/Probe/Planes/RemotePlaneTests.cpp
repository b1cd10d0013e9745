// The origin-driven planes against a scripted origin probe: it does the
// relay's opening and then answers each request as the test tells it.
#include <gtest/gtest.h>

#include <stop_token>

#include <mutex>
#include <thread>

#include "PlaneTestSupport.hpp"
#include "SpeedTest/Probe/Control/FakeProbe.hpp"
#include "SpeedTest/Probe/Planes/EchoProber.hpp"
#include "SpeedTest/Probe/Planes/RemoteTCPPlane.hpp"
#include "SpeedTest/Probe/Planes/RemoteUDPReceiver.hpp"
#include "SpeedTest/Probe/Planes/RemoteUDPSender.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const IPv4Address target(127, 0, 0, 9);

// An origin whose answers to the client's requests are the test's.
class ScriptedOrigin {
public:
    using Answer = std::function<void(const json& request, ScriptedConnection& connection)>;

    explicit ScriptedOrigin(Answer answer)
        : answer_(std::move(answer)), probe_([this](ScriptedConnection& c) { run(c); }) {}

    KVTPControl::Peer connect() {
        return KVTPControl::openPeer(loopback, probe_.port(), std::nullopt, 2, target, 47474);
    }

    // The types of every request after the opening, keepalives left out.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    bool received(const std::string& type) const {
        const auto all = requests();
        return std::find(all.begin(), all.end(), type) != all.end();
    }

private:
    void run(ScriptedConnection& c) {
        if (!c.read()) return;  // hello
        c.send({{"type", "welcome"},
                {"protocol", 1},
                {"session", std::string(32, 'a')},
                {"agent", {{"version", "1.3.0"}, {"features", {"peer", "load"}}}}});
        auto open = c.read();
        if (!open || (*open)["type"] != "peerOpen") return;
        c.send({{"type", "peerReady"}, {"cpuCount", 4}, {"local", {{"name", "eth0"}}}});
        while (auto request = c.read(10s)) {
            const std::string type = (*request)["type"];
            if (type == "keepalive") continue;
            if (type == "peerClose") return;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(type);
            }
            answer_(*request, c);
        }
    }

    Answer answer_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    FakeProbe probe_;
};

json counters(std::uint64_t rx, std::uint64_t tx, int finished) {
    return {{"type", "peerCounters"}, {"rxBytes", rx}, {"txBytes", tx}, {"finished", finished}};
}

}  // namespace

TEST(RemoteTCPPlane, FollowsTheOriginsCountersAndStopsStreamsStillRunning) {
    ScriptedOrigin origin([](const json& r, ScriptedConnection& c) {
        if (r["type"] != "peerTcp") return;
        EXPECT_EQ(r["direction"], "upload");
        EXPECT_EQ(r["streams"], 4);
        c.send({{"type", "peerTcpOpen"}});
        c.send(counters(0, 1'000, 1));
        json last = counters(0, 50'000, 2);
        last["tcp"] = {
            {"txBytes", 49'000}, {"retransmitPackets", 3}, {"retransmitBytes", 4'344}, {"srttMs", 1.5}, {"rttMs", 0.4}};
        c.send(last);
    });
    auto peer = origin.connect();
    auto plane = RemoteTCPPlane::open(peer.control, SpeedDirection::upload, 4);
    EXPECT_TRUE(waitUntil([&] { return plane->bytes() == 50'000; }, 2s));
    EXPECT_FALSE(plane->finishedAll());
    EXPECT_FALSE(plane->firstError());
    EXPECT_FALSE(plane->downloadSeconds(0));

    const auto stats = plane->senderStats();
    EXPECT_EQ(stats.source, speedresult::Side::origin);
    EXPECT_EQ(stats.sentBytes, 49'000u);
    EXPECT_FALSE(stats.sentPackets);
    EXPECT_EQ(stats.retransmitPackets, 3u);
    EXPECT_EQ(stats.retransmitBytes, 4'344u);
    EXPECT_EQ(stats.rttMinMs, 0.4);
    EXPECT_EQ(stats.rttAvgMs, 1.5);

    // Two of four streams never finish: settle gives up after its grace.
    const auto start = std::chrono::steady_clock::now();
    plane->settle();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 1400ms);
    EXPECT_LT(waited, 2500ms);
    plane->cleanup();
    EXPECT_TRUE(waitUntil([&] { return origin.received("peerTcpStop"); }, 2s));
    peer.control->close();
}

TEST(RemoteTCPPlane, AFinishedDownloadSendsNoStopAndReportsTheOriginsTime) {
    ScriptedOrigin origin([](const json& r, ScriptedConnection& c) {
        if (r["type"] != "peerTcp") return;
        c.send({{"type", "peerTcpOpen"}});
        json done = counters(80'000, 0, 2);
        done["rxSeconds"] = 2.75;
        c.send(done);
        c.send({{"type", "peerUdpRegistered"}});  // not the plane's business
    });
    auto peer = origin.connect();
    auto plane = RemoteTCPPlane::open(peer.control, SpeedDirection::download, 2);
    EXPECT_TRUE(waitUntil([&] { return plane->finishedAll(); }, 2s));
    EXPECT_EQ(plane->bytes(), 80'000u);
    EXPECT_EQ(plane->downloadSeconds(12345), 2.75);
    EXPECT_EQ(plane->senderStats(), speedresult::TCPStats{speedresult::Side::origin});
    const auto start = std::chrono::steady_clock::now();
    plane->settle();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    plane->cleanup();
    // A later request still reaches the origin; the stop never did.
    peer.control->sendRaw(KVTPOutgoing::PeerUdpFinish{});
    EXPECT_TRUE(waitUntil([&] { return origin.received("peerUdpFinish"); }, 2s));
    EXPECT_FALSE(origin.received("peerTcpStop"));
    peer.control->close();
}

TEST(RemoteTCPPlane, TheOriginsRefusalEndsTheOpen) {
    ScriptedOrigin origin([](const json& r, ScriptedConnection& c) {
        if (r["type"] == "peerTcp")
            c.send({{"type", "error"}, {"code", "peer"}, {"message", "Não foi possível abrir as conexões."}});
    });
    auto peer = origin.connect();
    try {
        (void)RemoteTCPPlane::open(peer.control, SpeedDirection::download, 2);
        FAIL() << "opened despite the origin's error";
    } catch (const ProbeFailure& f) {
        EXPECT_EQ(f, ProbeFailure::probeError("peer", "Não foi possível abrir as conexões."));
    }
    peer.control->close();
}

TEST(RemoteUDPSender, FollowsProgressUntilTheOriginHasSent) {
    ScriptedOrigin origin([](const json& r, ScriptedConnection& c) {
        if (r["type"] != "peerUdpSend") return;
        EXPECT_EQ(r["port"], 47474);
        EXPECT_EQ(r["rateMbps"], 20.0);
        EXPECT_EQ(r["packetSize"], 1200);
        EXPECT_EQ(r["duration"], 2.0);
        c.send({{"type", "peerUdpProgress"}, {"bytes", 120'000}, {"packets", 100}});
        std::this_thread::sleep_for(100ms);
        c.send({{"type", "peerUdpSent"}, {"sent", 4166}, {"refused", false}});
    });
    auto peer = origin.connect();
    auto sender = std::make_shared<RemoteUDPSender>(peer.control, 47474, UDPPacingPlan{20, 1200, 2});
    EXPECT_TRUE(sender->isRunning());
    sender->start();
    EXPECT_TRUE(waitUntil([&] { return sender->live().packets.load() == 100; }, 2s));
    EXPECT_EQ(sender->live().bytes.load(), 120'000u);
    EXPECT_TRUE(waitUntil([&] { return !sender->isRunning(); }, 2s));
    EXPECT_EQ(sender->outcome(), (UDPSenderPlane::Outcome{4166, false}));
    sender->stop();
    peer.control->close();
}

TEST(RemoteUDPReceiver, RegistersThroughTheOriginAndTakesItsSummary) {
    ScriptedOrigin origin([](const json& r, ScriptedConnection& c) {
        const std::string type = r["type"];
        if (type == "peerUdpRecv") {
            EXPECT_EQ(r["packetSize"], 1000);
            EXPECT_EQ(r["expected"], 500);
        } else if (type == "peerUdpRegister") {
            EXPECT_EQ(r["port"], 47474);
            c.send({{"type", "peerUdpRegistered"}});
            c.send({{"type", "peerUdpLive"},
                    {"bytes", 9000},
                    {"packets", 9},
                    {"unique", 8},
                    {"maxSeq", 8},
                    {"jitterMs", 0.25}});
        } else if (type == "peerUdpFinish") {
            c.send({{"type", "peerUdpSummary"},
                    {"unique", 498},
                    {"duplicates", 1},
                    {"outOfOrder", 2},
                    {"jitterMs", 0.3},
                    {"maxSeq", 499},
                    {"arrivalSeconds", 2.5},
                    {"receivedMbps", 1.6},
                    {"bytes", 498'000}});
        }
    });
    auto peer = origin.connect();
    auto receiver = std::make_shared<RemoteUDPReceiver>(peer.control, 1000, 500);
    EXPECT_EQ(receiver->liveSummary(), UDPReceiverPlane::LiveSummary{});
    receiver->start();
    EXPECT_FALSE(receiver->isRegistered());
    receiver->sendRegister(47474);
    EXPECT_TRUE(waitUntil([&] { return receiver->isRegistered(); }, 2s));
    EXPECT_TRUE(waitUntil([&] { return receiver->liveBytes() == 9000; }, 2s));
    EXPECT_EQ(receiver->liveSummary(), (UDPReceiverPlane::LiveSummary{8, 0.25, 8u}));
    EXPECT_EQ(receiver->finish(), (UDPDownloadSummary{498, 1, 2, 0.3, 2.5, 1.6}));
    EXPECT_TRUE(origin.received("peerUdpRecv"));
    peer.control->close();
}

TEST(RemoteUDPReceiver, NoSummaryIsNoResponse) {
    ScriptedOrigin origin([](const json&, ScriptedConnection&) {});
    auto peer = origin.connect();
    auto receiver = std::make_shared<RemoteUDPReceiver>(peer.control, 1000, 500);
    receiver->start();
    const auto start = std::chrono::steady_clock::now();
    try {
        (void)receiver->finish();
        FAIL();
    } catch (const ProbeFailure& f) {
        EXPECT_EQ(f, ProbeFailure::noResponse("contas do UDP recebido pela origem"));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4900ms);

    // A cancel ends the wait for the origin's figures at once.
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto cancelledAt = std::chrono::steady_clock::now();
    EXPECT_THROW((void)receiver->finish(stop.get_token()), ProbeCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 3s);
    peer.control->close();
}

TEST(EchoProber, RelayedEchoesTakeTheOriginsRoundTrips) {
    ScriptedOrigin origin([](const json& r, ScriptedConnection& c) {
        if (r["type"] != "peerEcho") return;
        EXPECT_EQ(r["size"], 64);
        const std::uint32_t seq = r["seq"];
        // The third request is answered too late; the first twice.
        const std::uint64_t rtt = seq == 2 ? 2'500'000'001ull : 1'000'000ull * (seq + 1);
        c.send({{"type", "peerEchoReply"}, {"seq", seq}, {"rttNs", rtt}});
        if (seq == 0) c.send({{"type", "peerEchoReply"}, {"seq", 0}, {"rttNs", 7'000'000}});
    });
    auto peer = origin.connect();
    auto prober = EchoProber::relayed(peer.control, target, 47474, 64);
    prober->start();
    for (int i = 0; i < 4; ++i) prober->sendOne();
    EXPECT_TRUE(waitUntil([&] { return origin.requests().size() == 4; }, 2s));
    EXPECT_TRUE(waitUntil([&] { return prober->mean(EchoProber::Phase::idle).count == 3; }, 2s));
    std::this_thread::sleep_for(100ms);
    prober->close();
    const auto latency = prober->networkLatency();
    EXPECT_EQ(latency.address, target);
    EXPECT_EQ(latency.idle.sent, 4);
    EXPECT_EQ(latency.idle.received, 3);
    EXPECT_EQ(prober->state().rtts[EchoProber::Phase::idle], (std::vector<double>{1.0, 2.0, 4.0}));
    peer.control->close();
}
