#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <thread>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "PlaneTestSupport.hpp"
#include "SpeedTest/Probe/Planes/EchoProber.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;
using Phase = EchoProber::Phase;

class EchoProberTest : public ServerFixture {};

TEST_F(EchoProberTest, FiftyIdleEchoesOfTheRealProbe) {
    startServer();
    auto prober = EchoProber::direct(loopback, port, std::nullopt);
    prober->start();
    for (int i = 0; i < 50; ++i) {
        prober->sendOne();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(waitUntil([&] { return prober->mean(Phase::idle).count == 50; }, 5s));
    prober->close();

    const auto latency = prober->networkLatency();
    EXPECT_EQ(latency.address, loopback);
    EXPECT_EQ(latency.idle.sent, 50);
    EXPECT_EQ(latency.idle.received, 50);
    ASSERT_TRUE(latency.idle.meanMs && latency.idle.medianMs && latency.idle.p95Ms);
    EXPECT_LT(*latency.idle.p95Ms, 100.0);
    EXPECT_EQ(latency.download, SpeedTestResult::NetworkLatency::PhaseStats(0, 0, {}));
    EXPECT_EQ(latency.upload.sent, 0);

    const auto idle = prober->idleLatency("127.0.0.1 (eco UDP)");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->samples, 50);
    EXPECT_LE(idle->ms, *idle->meanMs);
    EXPECT_TRUE(idle->jitterMs);
    EXPECT_EQ(idle->server, "127.0.0.1 (eco UDP)");
    EXPECT_EQ(prober->mean(Phase::download), EchoProber::Mean{});
}

TEST(EchoProber, PeriodicSendsAtOnceAndStopsWhenCancelled) {
    // A port that answers nothing: only the requests are counted.
    auto prober = EchoProber::direct(loopback, 9, std::nullopt);
    prober->start();
    const auto began = std::chrono::steady_clock::now();
    auto task = prober->periodic(50ms);
    EXPECT_TRUE(waitUntil([&] { return prober->state().probes.size() >= 1; }, 1s));
    // It goes on, one every 50 ms or later (a late wake sends none in
    // between), never faster.
    EXPECT_TRUE(waitUntil([&] { return prober->state().probes.size() >= 4; }, 5s));
    task->cancel();
    const std::size_t sent = prober->state().probes.size();
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(sent, 4u);
    EXPECT_LE(static_cast<double>(sent), 1 + ran / 0.050);
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(prober->state().probes.size(), sent);
    prober->close();
}

TEST(EchoProber, RecordingRules) {
    auto prober = EchoProber::direct(loopback, 9, std::nullopt);
    prober->sendOne();  // 0, idle
    prober->setPhase(Phase::download);
    prober->sendOne();  // 1, download
    prober->sendOne();  // 2, download
    prober->setPhase(Phase::upload);
    prober->sendOne();  // 3, upload
    const auto probes = prober->state().probes;
    ASSERT_EQ(probes.size(), 4u);
    EXPECT_EQ(probes[1].phase, Phase::download);

    const UptimeInstant sent = probes[0].sentAt;
    constexpr Duration ns(1);
    EXPECT_FALSE(prober->recordDirect(0, sent + ns, sent + 1ms)) << "another send time";
    EXPECT_FALSE(prober->recordDirect(0, sent, sent - ns)) << "earlier than sent";
    EXPECT_FALSE(prober->recordDirect(0, sent, sent + EchoProber::maxRTT + ns)) << "too late";
    EXPECT_TRUE(prober->recordDirect(0, sent, sent + 2ms));
    EXPECT_FALSE(prober->recordDirect(0, sent, sent + 3ms)) << "second answer";
    EXPECT_FALSE(prober->recordDirect(9, UptimeInstant{}, UptimeInstant{} + ns)) << "never sent";

    // Answered during upload, still counted for download, where it left.
    const auto maxRTTNs = static_cast<std::uint64_t>(EchoProber::maxRTT.count());
    EXPECT_TRUE(prober->recordRelayed(1, maxRTTNs));
    EXPECT_FALSE(prober->recordRelayed(2, maxRTTNs + 1));
    EXPECT_FALSE(prober->recordRelayed(2, ~std::uint64_t{0})) << "no wire value is a negative time";

    EXPECT_EQ(prober->mean(Phase::idle), (EchoProber::Mean{2.0, 1}));
    EXPECT_EQ(prober->mean(Phase::download), (EchoProber::Mean{2500.0, 1}));
    EXPECT_EQ(prober->mean(Phase::upload), EchoProber::Mean{});
    const auto latency = prober->networkLatency();
    EXPECT_EQ(latency.download.sent, 2);
    EXPECT_EQ(latency.download.received, 1);
    EXPECT_EQ(latency.upload.sent, 1);
    EXPECT_EQ(latency.upload.received, 0);

    const auto idle = prober->idleLatency("x");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->ms, 2.0);
    EXPECT_EQ(idle->meanMs, 2.0);
    EXPECT_FALSE(idle->jitterMs) << "one value has no jitter";
    EXPECT_FALSE(EchoProber::direct(loopback, 9, std::nullopt)->idleLatency("x"));
    prober->close();
}

TEST(EchoProber, OnlyWellFormedEchoesFromTheProbeCount) {
    // A probe of the test's own that answers each request in several ways.
    UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback.socketAddress(0);
    ASSERT_EQ(::bind(probe.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&a), &length);
    UniqueFd stranger(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in s = IPv4Address(127, 0, 0, 2).socketAddress(0);
    ASSERT_EQ(::bind(stranger.get(), reinterpret_cast<sockaddr*>(&s), sizeof s), 0);

    auto prober = EchoProber::direct(loopback, ntohs(a.sin_port), std::nullopt);
    prober->start();
    auto answer = [&](auto&& shape) {
        prober->sendOne();
        std::uint8_t request[64];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            ::recvfrom(probe.get(), request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        ASSERT_EQ(n, 16);
        EXPECT_EQ(0, std::memcmp(request, "KVQE", 4));
        shape(std::vector<std::uint8_t>(request, request + 16), from);
    };
    auto reply = [&](int fd, std::vector<std::uint8_t> bytes, const sockaddr_in& to) {
        (void)::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    answer([&](std::vector<std::uint8_t> r, const sockaddr_in& to) {  // 0: too short
        r.resize(15);
        reply(probe.get(), r, to);
    });
    answer([&](std::vector<std::uint8_t> r, const sockaddr_in& to) {  // 1: too long
        r.resize(65);
        reply(probe.get(), r, to);
    });
    answer([&](std::vector<std::uint8_t> r, const sockaddr_in& to) {  // 2: wrong tag
        r[3] = 'X';
        reply(probe.get(), r, to);
    });
    answer([&](std::vector<std::uint8_t> r, const sockaddr_in& to) {  // 3: another address
        reply(stranger.get(), r, to);
    });
    answer([&](std::vector<std::uint8_t> r, const sockaddr_in& to) {  // 4: the largest accepted, twice
        r.resize(64);
        reply(probe.get(), r, to);
        reply(probe.get(), r, to);
    });
    EXPECT_TRUE(waitUntil([&] { return prober->mean(Phase::idle).count == 1; }, 2s));
    std::this_thread::sleep_for(200ms);
    prober->close();
    const auto probes = prober->state().probes;
    ASSERT_EQ(probes.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(probes[static_cast<std::size_t>(i)].rttMs) << i;
    EXPECT_TRUE(probes[4].rttMs);
    EXPECT_EQ(prober->state().rtts[Phase::idle].size(), 1u);
}
