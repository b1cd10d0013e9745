#pragma once
// What a paced UDP sender (the probe's download sender, the client's upload
// sender) promises on any machine, however late its thread wakes: each packet
// leaves on its slot or later; one more than 5 ms late moves the slots after
// it by its lateness instead of bursting to catch up; nothing leaves after the
// hard end, 0.5 s past the planned duration. So a busy machine sends fewer
// packets than planned, never more at once, and counts what it sent: the
// tests hold it to that, not to a machine that keeps the schedule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace kestrava::testing {

struct PacedStream {
    double intervalNs = 0;                 // between two slots
    std::int64_t planned = 0;              // the plan's packet count
    double duration = 0;                   // the planned seconds
    static constexpr double lateNs = 5e6;  // lateness a sender keeps its slots through
    static constexpr double grace = 0.5;   // seconds past the plan to the hard end

    static PacedStream of(double rateMbps, int packetSize, double duration, std::int64_t planned) {
        return {static_cast<double>(packetSize) * 8 / (rateMbps * 1e6) * 1e9, planned, duration};
    }
};

// The send stamps (nanoseconds, the sender's clock) of one stream by sequence
// number: in order, never closer than their slots allow beyond the 5 ms of
// lateness that moves no slot (b − a slots take at least (b − a) intervals
// less 5 ms), and no later than the hard end after the first.
inline void expectPaced(const std::vector<std::uint64_t>& stamps, const PacedStream& stream) {
    if (stamps.empty()) return;
    const double slack = PacedStream::lateNs + 1000;          // and the rounding of each slot to a nanosecond
    double ahead = -std::numeric_limits<double>::infinity();  // the latest earlier stamp against its slot
    std::size_t early = 0, firstEarly = 0, backwards = 0;
    double worstNs = 0;
    for (std::size_t k = 0; k < stamps.size(); ++k) {
        if (k > 0 && stamps[k] < stamps[k - 1]) ++backwards;
        const double since = static_cast<double>(static_cast<std::int64_t>(stamps[k] - stamps.front()));
        const double offset = since - static_cast<double>(k) * stream.intervalNs;
        if (offset < ahead - slack) {
            if (early++ == 0) firstEarly = k;
            worstNs = std::max(worstNs, ahead - offset);
        }
        ahead = std::max(ahead, offset);
    }
    EXPECT_EQ(backwards, 0u) << "stamps that go back in sequence order";
    EXPECT_EQ(early, 0u) << "packets sent in a burst, the first #" << firstEarly << ", up to " << worstNs / 1e6
                         << " ms ahead of a slot an earlier packet had reached";
    EXPECT_LE(static_cast<double>(static_cast<std::int64_t>(stamps.back() - stamps.front())) / 1e9,
              stream.duration + PacedStream::grace + 1e-6)
        << "a packet after the hard end";
}

// A sender that sent fewer packets than planned did so only because its own
// lateness moved slots past the hard end: it kept sending until then.
// `ranSeconds`: from before the sender began to after it ended, as the test
// measured it.
inline void expectShortOnlyPastTheHardEnd(std::int64_t sent, const PacedStream& stream, double ranSeconds) {
    EXPECT_GT(sent, 0);
    EXPECT_LE(sent, stream.planned);
    if (sent < stream.planned)
        EXPECT_GT(ranSeconds, stream.duration + PacedStream::grace)
            << sent << " of " << stream.planned << " sent, and the sender ended before its hard end";
}

}  // namespace kestrava::testing
