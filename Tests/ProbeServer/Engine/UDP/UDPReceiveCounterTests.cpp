#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "ProbeServer/Engine/UDP/UDPReceiveCounter.hpp"
#include "ProbeServer/Engine/UDP/UDPSendPlan.hpp"

using namespace kestrava;

namespace {

constexpr std::uint64_t ms = 1'000'000;

// Adds packets with the given sequence numbers, sent 1 ms apart by number and
// arriving 1 ms apart in the given order.
UDPReceiveCounter feed(std::initializer_list<std::uint32_t> seqs) {
    UDPReceiveCounter counter(10);
    std::uint64_t arrival = 5 * ms;
    for (std::uint32_t s : seqs) {
        counter.add(s, s * ms, arrival, 100);
        arrival += ms;
    }
    return counter;
}

}  // namespace

TEST(UDPReceiveCounter, DuplicatesAndReordering) {
    const auto dup = feed({0, 1, 2, 1});
    EXPECT_EQ(dup.unique, 3);
    EXPECT_EQ(dup.duplicates, 1);
    EXPECT_EQ(dup.outOfOrder, 0);
    EXPECT_EQ(dup.bytes, 300u);

    const auto reordered = feed({0, 2, 1});
    EXPECT_EQ(reordered.unique, 3);
    EXPECT_EQ(reordered.outOfOrder, 1);
    EXPECT_EQ(reordered.maxSeq, 2u);
    EXPECT_EQ(reordered.jitterSamples, 1);  // from packet 2 only
}

TEST(UDPReceiveCounter, InterarrivalJitter) {
    UDPReceiveCounter steady(0);
    for (std::uint32_t i = 0; i < 50; ++i) steady.add(i, i * ms, 7 * ms + i * ms, 64);
    EXPECT_EQ(steady.jitterNs, 0);
    EXPECT_EQ(steady.jitterSamples, 49);

    UDPReceiveCounter late(0);
    late.add(0, 0, 10 * ms, 64);
    late.add(1, 1 * ms, 10 * ms + 1'600'000, 64);  // 1.6 ms after the previous, sent 1 ms after it
    EXPECT_DOUBLE_EQ(late.jitterNs, 37'500);
    EXPECT_DOUBLE_EQ(*late.summary(2).jitterMs, 0.0375);

    // Transit alternating by 200 µs: the smoothed jitter approaches 200 µs as 1 − (15/16)^n.
    UDPReceiveCounter alternating(0);
    for (std::uint32_t i = 0; i <= 40; ++i) alternating.add(i, i * ms, 3 * ms + i * ms + (i % 2) * 200'000, 64);
    EXPECT_NEAR(alternating.jitterNs, 200'000 * (1 - std::pow(15.0 / 16.0, 40)), 1e-6);

    // Transit going backwards across a wrapped clock still counts its size, not 2^64.
    UDPReceiveCounter wrapped(0);
    wrapped.add(0, 100, 50, 64);               // transit -50 modulo 2^64
    wrapped.add(1, 200, 150 + 16 * 1000, 64);  // transit 15950
    EXPECT_DOUBLE_EQ(wrapped.jitterNs, 16000.0 / 16);
}

TEST(UDPReceiveCounter, SummaryFigures) {
    UDPReceiveCounter counter(100);
    for (std::uint32_t i = 0; i < 98; ++i) counter.add(i, i * ms, i * ms, 1000);
    EXPECT_EQ(counter.summary(100).lost, 2);
    EXPECT_EQ(counter.summary(100).received, 98);
    EXPECT_EQ(counter.summary(5).lost, 0);

    UDPReceiveCounter single(1);
    single.add(0, 0, 0, 1000);
    const UDPSummary one = single.summary(1);
    EXPECT_FALSE(one.seconds);
    EXPECT_FALSE(one.mbps);
    EXPECT_FALSE(one.jitterMs);
    EXPECT_EQ(one.lost, 0);

    UDPReceiveCounter two(2);
    two.add(0, 0, 10 * ms, 1000);
    two.add(1, ms, 11 * ms, 1000);
    const UDPSummary s = two.summary(2);
    ASSERT_TRUE(s.seconds);
    EXPECT_DOUBLE_EQ(*s.seconds, 0.001);
    ASSERT_TRUE(s.mbps);
    EXPECT_DOUBLE_EQ(*s.mbps, 8);

    const UDPSummary empty = UDPReceiveCounter(0).summary(10);
    EXPECT_EQ(empty, (UDPSummary{10, 0, 10, 0, 0, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(UDPReceiveCounter, BitmapSizingAndUntrackedSequences) {
    EXPECT_TRUE(UDPReceiveCounter(0).seen.empty());
    EXPECT_TRUE(UDPReceiveCounter(-5).seen.empty());
    EXPECT_EQ(UDPReceiveCounter(1).seen.size(), 1u);
    EXPECT_EQ(UDPReceiveCounter(64).seen.size(), 2u);
    EXPECT_EQ(UDPReceiveCounter(1'000'000'000).seen.size(), 67'108'864u / 64 + 1);

    UDPReceiveCounter counter(10);
    counter.add(500, 0, 0, 10);  // beyond the expected count: the bitmap grows
    counter.add(500, 0, 1, 10);
    EXPECT_EQ(counter.duplicates, 1);
    EXPECT_EQ(counter.seen.size(), 8u);

    // Above 2^26 − 1 duplicates are not recognised, and the bitmap does not grow.
    counter.add(67'108'864u, 0, 2, 10);
    counter.add(67'108'864u, 0, 3, 10);
    EXPECT_EQ(counter.duplicates, 1);
    EXPECT_EQ(counter.unique, 3);
    EXPECT_EQ(counter.outOfOrder, 0);  // an equal sequence number counts as in order
    EXPECT_EQ(counter.seen.size(), 8u);
    counter.add(67'108'863u, 0, 4, 10);
    EXPECT_EQ(counter.outOfOrder, 1);
}

TEST(UDPReceiveCounter, GeneratedStreamWithLossDuplicatesAndReordering) {
    // A stream whose true figures are known by construction: every packet is
    // lost, duplicated right after itself, swapped with its successor, or plain.
    std::mt19937 random(2024);
    constexpr std::uint32_t sent = 20'000;
    constexpr std::int64_t size = 1250;
    struct Arrival {
        std::uint32_t seq;
    };
    std::vector<Arrival> order;
    std::int64_t lost = 0, duplicates = 0, swaps = 0;
    for (std::uint32_t i = 0; i < sent; ++i) {
        const unsigned roll = random() % 100;
        if (roll < 5) {
            ++lost;
        } else if (roll < 8 && i + 1 < sent) {
            // i+1 arrives before i: exactly one packet below the highest seen.
            order.push_back({i + 1});
            order.push_back({i});
            ++swaps;
            ++i;
        } else if (roll < 11) {
            order.push_back({i});
            order.push_back({i});
            ++duplicates;
        } else {
            order.push_back({i});
        }
    }

    UDPReceiveCounter counter(sent);
    const std::size_t bitmapWords = counter.seen.size();
    const std::uint64_t start = 1'000 * ms;
    for (std::size_t k = 0; k < order.size(); ++k) counter.add(order[k].seq, order[k].seq * ms, start + k * ms, size);
    EXPECT_EQ(counter.seen.size(), bitmapWords);  // pre-sized: no growth

    const std::int64_t unique = sent - lost;
    const UDPSummary s = counter.summary(sent);
    EXPECT_EQ(s.sent, sent);
    EXPECT_EQ(s.received, unique);
    EXPECT_EQ(s.lost, lost);
    EXPECT_EQ(s.duplicates, duplicates);
    EXPECT_EQ(s.outOfOrder, swaps);
    EXPECT_EQ(counter.bytes, static_cast<std::uint64_t>(unique * size));
    // The last distinct arrival: the final slot, or the one before when the stream ends on a duplicate.
    const std::uint64_t lastSlot =
        order.size() - 1 - (order.size() >= 2 && order[order.size() - 1].seq == order[order.size() - 2].seq ? 1 : 0);
    ASSERT_TRUE(s.seconds);
    EXPECT_DOUBLE_EQ(*s.seconds, static_cast<double>(lastSlot * ms) / 1e9);
    ASSERT_TRUE(s.mbps);
    EXPECT_DOUBLE_EQ(*s.mbps, static_cast<double>((unique - 1) * size) * 8 / *s.seconds / 1e6);
    ASSERT_TRUE(s.jitterMs);
    EXPECT_GT(*s.jitterMs, 0);
}

TEST(UDPSendPlan, PacketCount) {
    const UDPSendPlan plan{10, 1250, 10};
    EXPECT_DOUBLE_EQ(plan.interval(), 0.001);
    EXPECT_EQ(plan.packetCount(), 10'000);
    EXPECT_EQ((UDPSendPlan{10, 1250, 0.0005}.packetCount()), 1);
    EXPECT_EQ((UDPSendPlan{1000, 1472, 30}.packetCount()), 2'547'554);
    EXPECT_EQ((UDPSendPlan{0.1, 64, 1}.packetCount()), 195);
    EXPECT_EQ((UDPSendPlan{0, 0, 1}.packetCount()), 1);  // no rate, no size: nothing sensible, still one
}
