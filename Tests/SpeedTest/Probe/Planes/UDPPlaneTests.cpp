// UDP data planes against the real probe on loopback, and their counting
// rules on datagrams of the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <thread>

#include "PlaneTestSupport.hpp"
#include "SpeedTest/Probe/Planes/LocalUDPReceiver.hpp"
#include "SpeedTest/Probe/Planes/LocalUDPSender.hpp"
#include "SpeedTest/Probe/Planes/UDPReceiveStats.hpp"
#include "Support/FreePort.hpp"
#include "Support/PacedStream.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;
using In = KVTPIncoming;
using O = KVTPOutgoing;

class UDPPlaneTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        auto c = configuration();
        c.udpBufferBytes = 4 * 1024 * 1024;
        startServer(c);
        control = KVTPControl::open(loopback, port, std::nullopt, 2);
        session = hello(*control).session;
    }
    void TearDown() override {
        if (control) control->close();
        ServerFixture::TearDown();
    }

    std::shared_ptr<KVTPControl> control;
    KVTPSession session;
};

TEST_F(UDPPlaneTest, UploadAtFiftyMegabitsArrivesWhole) {
    const UDPPacingPlan plan{50, 1200, 3};
    control->send(O::UDP{SpeedDirection::upload, plan.rateMbps, plan.packetSize, plan.duration});
    const auto ready = expectMessage<In::Ready>(*control);
    ASSERT_TRUE(ready.udpPort);
    LocalUDPSender sender(loopback, *ready.udpPort, std::nullopt, session, plan);
    EXPECT_GT(sender.grantedSendBuffer(), 0);
    EXPECT_FALSE(sender.isRunning());
    EXPECT_FALSE(sender.outcome());

    const auto start = std::chrono::steady_clock::now();
    sender.start();
    EXPECT_TRUE(waitUntil([&] { return sender.live().packets.load() > 0; }, 2s));
    EXPECT_TRUE(waitUntil([&] { return !sender.isRunning(); }, 10s));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Paced over the slots of what it sent, never in a burst; all of the
    // plan unless its lateness moved slots past the hard end.
    const auto outcome = sender.outcome();
    ASSERT_TRUE(outcome);
    const PacedStream stream{plan.intervalNs(), plan.packetCount(), plan.duration};
    expectShortOnlyPastTheHardEnd(outcome->sent, stream, elapsed);
    EXPECT_FALSE(outcome->refused);
    EXPECT_EQ(sender.live().packets.load(), outcome->sent);
    EXPECT_EQ(sender.live().bytes.load(), static_cast<std::uint64_t>(outcome->sent) * 1200);
    const double seconds = sender.result()->seconds;
    EXPECT_GE(seconds, (static_cast<double>(outcome->sent - 1) * stream.intervalNs - PacedStream::lateNs) / 1e9);
    EXPECT_LE(seconds, elapsed);

    control->send(O::UdpDone{outcome->sent});
    const auto result = expectMessage<In::UDPResult>(*control);
    EXPECT_EQ(result.sent, outcome->sent);
    EXPECT_EQ(result.received, outcome->sent);
    EXPECT_EQ(result.lost, 0);
    EXPECT_EQ(result.duplicates, 0);
    sender.stop();
    EXPECT_FALSE(sender.isRunning());
}

TEST_F(UDPPlaneTest, DownloadRegistersUntilConfirmedAndCountsEveryPacket) {
    const UDPPacingPlan plan{50, 1200, 3};
    LocalUDPReceiver receiver(loopback, std::nullopt, session, plan.packetCount());
    receiver.start();
    const auto began = std::chrono::steady_clock::now();
    control->send(O::UDP{SpeedDirection::download, plan.rateMbps, plan.packetSize, plan.duration});

    // The probe's UDP port is its TCP port; it answers once the registration came.
    int registrations = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!receiver.isRegistered() && std::chrono::steady_clock::now() < deadline) {
        receiver.sendRegister(port);
        ++registrations;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(receiver.isRegistered()) << registrations << " registrations sent";
    (void)expectMessage<In::Ready>(*control);

    std::uint64_t last = 0;
    bool rising = true;
    std::thread watcher([&] {
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(200ms);
            const std::uint64_t now = receiver.liveBytes();
            if (now <= last) rising = false;
            last = now;
        }
    });
    const auto done = expectMessage<In::UdpDone>(*control, 15);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    watcher.join();
    EXPECT_TRUE(rising) << "the live bytes stood still while the probe sent";
    expectShortOnlyPastTheHardEnd(done.sent, PacedStream{plan.intervalNs(), plan.packetCount(), plan.duration}, ran);

    // The live summary catches up with every packet sent, and the end adds none.
    EXPECT_TRUE(waitUntil([&] { return receiver.liveSummary().unique == done.sent; }, 5s))
        << receiver.liveSummary().unique << " of " << done.sent;
    const auto summary = receiver.finish();
    const double over = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(summary.unique, done.sent);
    EXPECT_EQ(summary.duplicates, 0);
    EXPECT_EQ(summary.outOfOrder, 0);
    ASSERT_TRUE(summary.jitterMs);
    EXPECT_GE(*summary.jitterMs, 0.0);
    EXPECT_LT(*summary.jitterMs, 50.0);
    // The arrivals lie inside the test's time; their rate is what came over
    // them, and with no burst not much above the asked one.
    ASSERT_TRUE(summary.arrivalSeconds && summary.receivedMbps);
    EXPECT_LE(*summary.arrivalSeconds, over);
    EXPECT_GE(*summary.receivedMbps, static_cast<double>(done.sent - 1) * 1200 * 8 / over / 1e6);
    EXPECT_LE(*summary.receivedMbps, 50.0 * 1.1);
    EXPECT_EQ(receiver.liveBytes(), static_cast<std::uint64_t>(done.sent) * 1200);
}

TEST(UDPPacingPlan, PacketCounts) {
    struct Case {
        UDPPacingPlan plan;
        std::int64_t count;
    };
    for (const Case& c : {Case{{10, 1250, 5}, 5000}, Case{{50, 1200, 5}, 26041}, Case{{0.1, 1472, 0.01}, 1},
                          Case{{50, 1200, 3}, 15625}}) {
        SCOPED_TRACE(c.plan.rateMbps);
        EXPECT_EQ(c.plan.packetCount(), c.count);
    }
    EXPECT_DOUBLE_EQ((UDPPacingPlan{10, 1250, 5}.intervalNs()), 1'000'000.0);
}

TEST(UDPReceiveStats, CountsDuplicatesReorderingAndJitterOfInOrderPackets) {
    UDPReceiveStats s(10);
    // Packet 3 arrives 1 ms late against its spacing; 2 then comes out of order.
    const std::uint64_t ms = 1'000'000;
    s.add(0, 0, 100 * ms, 1000);
    s.add(1, 10 * ms, 110 * ms, 1000);
    s.add(3, 30 * ms, 131 * ms, 1000);
    s.add(2, 20 * ms, 132 * ms, 1000);
    s.add(3, 30 * ms, 133 * ms, 1000);
    EXPECT_EQ(s.unique, 4);
    EXPECT_EQ(s.duplicates, 1);
    EXPECT_EQ(s.outOfOrder, 1);
    EXPECT_EQ(s.maxSeq, 3u);
    EXPECT_EQ(s.jitterSamples, 2);  // at 1 and at 3
    EXPECT_DOUBLE_EQ(s.jitterNs, (1.0 * ms) * 0.0625);
    EXPECT_EQ(s.bytes, 4000u);
    // Three packets after the first over 32 ms.
    EXPECT_DOUBLE_EQ(*s.receivedMbps(), 3000.0 * 8 / 0.032 / 1e6);

    // Beyond the tracked range nothing is a duplicate.
    UDPReceiveStats high(1);
    high.add(16'777'216, 0, 1, 100);
    high.add(16'777'216, 0, 2, 100);
    EXPECT_EQ(high.duplicates, 0);
    EXPECT_EQ(high.unique, 2);
    high.add(16'777'215, 0, 3, 100);
    high.add(16'777'215, 0, 4, 100);
    EXPECT_EQ(high.duplicates, 1);

    UDPReceiveStats one(5);
    one.add(0, 0, 5, 1200);
    EXPECT_FALSE(one.receivedMbps());
    EXPECT_FALSE(one.arrivalSeconds());
    EXPECT_FALSE(one.jitterMs());

    EXPECT_TRUE(UDPReceiveStats(0).seen.empty());
    EXPECT_EQ(UDPReceiveStats(640).seen.size(), 11u);
    EXPECT_EQ(UDPReceiveStats(20'000'000).seen.size(), 262'145u);
}

namespace {

// A UDP socket of the test's own on a loopback address.
struct LoopbackPeer {
    explicit LoopbackPeer(IPv4Address address = loopback) {
        fd.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in a = address.socketAddress(0);
        bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        socklen_t length = sizeof a;
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        timeval t{2, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    }
    // The next datagram and where it came from.
    std::optional<std::pair<std::vector<std::uint8_t>, sockaddr_in>> receive() {
        std::vector<std::uint8_t> buffer(2048);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            ::recvfrom(fd.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(n));
        return std::pair(buffer, from);
    }
    void sendTo(const std::vector<std::uint8_t>& bytes, const sockaddr_in& to) {
        (void)::sendto(fd.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    UniqueFd fd;
    bool bound = false;
    std::uint16_t port = 0;
};

std::vector<std::uint8_t> record(const KVTPSession& session) {
    std::vector<std::uint8_t> bytes(20);
    std::memcpy(bytes.data(), "KVQR", 4);
    std::memcpy(bytes.data() + 4, session.bytes.data(), 16);
    return bytes;
}

std::vector<std::uint8_t> testPacket(const KVTPSession& session, std::uint32_t seq, std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), "KVQU", 4);
    std::memcpy(bytes.data() + 4, session.bytes.data(), 16);
    for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<std::uint8_t>(seq >> (24 - 8 * i));
    return bytes;
}

}  // namespace

TEST(LocalUDPReceiver, AcceptsOnlyItsSessionFromTheProbeAddress) {
    LoopbackPeer probe;
    KVTPSession mine, other;
    mine.bytes.fill(0x11);
    other.bytes.fill(0x22);
    LocalUDPReceiver receiver(loopback, std::nullopt, mine, 100);
    receiver.start();
    receiver.sendRegister(probe.port);
    auto registration = probe.receive();
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->first, record(mine));
    const sockaddr_in client = registration->second;

    probe.sendTo(record(other), client);
    probe.sendTo(testPacket(other, 0, 100), client);
    LoopbackPeer stranger(IPv4Address(127, 0, 0, 2));
    ASSERT_TRUE(stranger.bound);
    stranger.sendTo(record(mine), client);
    stranger.sendTo(testPacket(mine, 0, 100), client);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(receiver.isRegistered());
    EXPECT_EQ(receiver.liveSummary().unique, 0);

    probe.sendTo(record(mine), client);
    EXPECT_TRUE(waitUntil([&] { return receiver.isRegistered(); }, 2s));
    probe.sendTo(testPacket(mine, 0, 100), client);
    probe.sendTo(testPacket(mine, 0, 31), client);  // too short to be a test packet
    EXPECT_TRUE(waitUntil([&] { return receiver.liveSummary().unique == 1; }, 2s));
    EXPECT_EQ(receiver.liveBytes(), 100u);
}

TEST(LocalUDPReceiver, FinishWithoutPacketsReturnsSoonWithNothing) {
    LocalUDPReceiver receiver(loopback, std::nullopt, KVTPSession{}, 1000);
    EXPECT_GT(receiver.grantedReceiveBuffer(), 0);
    receiver.start();
    const auto start = std::chrono::steady_clock::now();
    const auto summary = receiver.finish();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 200ms);
    EXPECT_LT(elapsed, 1500ms);
    EXPECT_EQ(summary, UDPDownloadSummary{});
    receiver.abort();  // after finish: nothing left to do
}

TEST(LocalUDPSender, ARefusingPortEndsTheSendingAtOnce) {
    const std::uint16_t closed = freePort();
    ASSERT_NE(closed, 0);
    LocalUDPSender sender(loopback, closed, std::nullopt, KVTPSession{}, UDPPacingPlan{10, 1000, 5});
    sender.start();
    EXPECT_TRUE(waitUntil([&] { return !sender.isRunning(); }, 2s)) << "still sending to a refusing port";
    const auto outcome = sender.outcome();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->refused);
    EXPECT_GE(outcome->sent, 1);
    EXPECT_LT(outcome->sent, 100);
}

TEST(LocalUDPSender, StopEndsTheLoopEarly) {
    LoopbackPeer sink;
    LocalUDPSender sender(loopback, sink.port, std::nullopt, KVTPSession{}, UDPPacingPlan{1, 1000, 30});
    sender.start();
    EXPECT_TRUE(waitUntil([&] { return sender.live().packets.load() >= 1; }, 2s));
    const auto start = std::chrono::steady_clock::now();
    sender.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    ASSERT_TRUE(sender.outcome());
    EXPECT_FALSE(sender.outcome()->refused);
    const auto first = sink.receive();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first.size(), 1000u);
    EXPECT_EQ(0, std::memcmp(first->first.data(), "KVQU", 4));
}
