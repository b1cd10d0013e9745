#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "SpeedTest/Probe/Planes/UDPPacedSender.hpp"
#include "SpeedTest/Probe/Protocol/KVTPDatagrams.hpp"
#include "Support/PacedStream.hpp"

using namespace kestrava;

namespace {

struct Sent {
    UptimeInstant at{};
    std::uint32_t seq = 0;
    std::uint64_t stamped = 0;
};

}  // namespace

TEST(UDPPacedSender, ALateSlotMovesTheScheduleInsteadOfBursting) {
    // 1 ms apart; the 11th send stalls the thread for 20 ms.
    const UDPPacingPlan plan{10, 1250, 0.05};
    KVTPSession session;
    session.bytes.fill(0x5A);
    std::vector<Sent> sent;
    int calls = 0;
    const auto send = [&](const std::uint8_t* bytes, std::size_t size) {
        EXPECT_EQ(size, 1250u);
        const auto packet = KVTPUDPPacket::parse(std::span(bytes, size), session);
        EXPECT_TRUE(packet);
        if (packet) sent.push_back(Sent{UptimeClock::now(), packet->seq, packet->sentNs});
        if (++calls == 11) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
    };
    StopFlag stop;
    UDPLiveCounters live;
    const auto outcome = UDPPacedSender::run(plan, session, send, stop, live);

    // All 50 unless the stall and a busy machine's own lateness moved slots
    // past the hard end (the loop then ran past 0.55 s).
    const kestrava::testing::PacedStream stream{plan.intervalNs(), plan.packetCount(), plan.duration};
    kestrava::testing::expectShortOnlyPastTheHardEnd(outcome.sent, stream, outcome.seconds);
    EXPECT_GE(outcome.resyncs, 1);  // a busy machine may add some of its own
    EXPECT_FALSE(outcome.refused);
    EXPECT_EQ(live.packets.load(), outcome.sent);
    EXPECT_EQ(live.bytes.load(), static_cast<std::uint64_t>(outcome.sent) * 1250);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(outcome.sent));
    ASSERT_GE(sent.size(), 13u);
    std::vector<std::uint64_t> stamps;
    for (std::size_t k = 0; k < sent.size(); ++k) {
        EXPECT_EQ(sent[k].seq, k);
        stamps.push_back(sent[k].stamped);
    }
    kestrava::testing::expectPaced(stamps, stream);
    // The late packet leaves at once; the next keeps one interval from it
    // instead of following at once to catch up.
    EXPECT_GE(sent[11].at - sent[10].at, std::chrono::milliseconds(19));
    const std::uint64_t after = sent[12].stamped - sent[11].stamped;
    EXPECT_GE(after, 1'000'000u - 1);
    // With no lateness but the stall's, the next left within 5 ms of its
    // slot: the schedule moved by the stall, not by more.
    if (outcome.resyncs == 1) EXPECT_LE(after, 6'000'000u);
    EXPECT_GT(outcome.seconds, 0.065);
}

TEST(UDPPacedSender, ADroppedPacketGivesItsNumberToTheNextAndARefusalEndsAll) {
    const UDPPacingPlan plan{10, 1250, 0.01};  // 10 packets
    StopFlag stop;
    {
        // The first packet meets a full queue on every try.
        int calls = 0;
        std::vector<std::uint32_t> seqs;
        UDPLiveCounters live;
        const auto outcome = UDPPacedSender::run(
            plan, KVTPSession{},
            [&](const std::uint8_t* bytes, std::size_t size) {
                if (++calls <= UDPPacedSender::attemptsPerPacket) return ENOBUFS;
                seqs.push_back(KVTPUDPPacket::parse(std::span(bytes, size), std::nullopt)->seq);
                return 0;
            },
            stop, live);
        EXPECT_EQ(calls, UDPPacedSender::attemptsPerPacket + 9);
        EXPECT_EQ(outcome.sent, 9);
        ASSERT_FALSE(seqs.empty());
        EXPECT_EQ(seqs.front(), 0u);
        EXPECT_EQ(seqs.back(), 8u);
    }
    {
        int calls = 0;
        UDPLiveCounters live;
        const auto outcome = UDPPacedSender::run(
            plan, KVTPSession{}, [&](const std::uint8_t*, std::size_t) { return ++calls == 4 ? ECONNREFUSED : 0; },
            stop, live);
        EXPECT_EQ(outcome.sent, 3);
        EXPECT_TRUE(outcome.refused);
        EXPECT_EQ(calls, 4);
    }
}
