#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpeedTest/Map/PathMapper/PathMapSweepTally.hpp"

namespace kestrava::testing {
namespace {

using Reason = PathMapSweepTally::Cut::Reason;

// One packet of a script: its size and whether it came back.
struct Packet {
    int size;
    bool answered;
};

// Rounds of packets through a tally as the sweeps feed it: a round ends at
// its last packet or at a cut, and is checked after either.
PathMapSweepTally run(const std::vector<std::vector<Packet>>& rounds, int silentRun) {
    PathMapTiming timing;
    timing.sweepRounds = static_cast<int>(rounds.size());
    timing.sweepSilentRun = silentRun;
    PathMapSweepTally tally(timing, 6, 1472);
    for (std::size_t r = 0; r < rounds.size() && !tally.ended(); ++r) {
        for (const Packet& p : rounds[r]) {
            tally.add(p.size, p.answered ? std::optional<std::uint64_t>(100'000 + p.size) : std::nullopt);
            if (tally.ended()) break;
        }
        tally.afterRound(static_cast<int>(r) + 1);
    }
    return tally;
}

std::vector<Packet> round(bool small, bool large) {
    std::vector<Packet> out;
    for (int size : {64, 300, 600, 900, 1200}) out.push_back({size, small});
    out.push_back({1472, large});
    return out;
}

// Silence before the third round ends is judged as the third round is: no
// answer of the largest size drops what came and says so; an answer of it
// keeps what came, cut by silence, as does silence past the third round.
TEST(PathMapSweepTally, SilenceBeforeTheThirdRoundEndsTakesTheThirdRoundsRule) {
    const auto silent = round(false, false), smallOnly = round(true, false), whole = round(true, true);
    const struct {
        const char* name;
        std::vector<std::vector<Packet>> rounds;
        int silentRun;
        Reason reason;
        bool samplesKept;
        std::int64_t largestSent, smallerSent, smallerAnswered;
    } cases[] = {
        {"nothing in three rounds, silence at the last packet",
         {silent, silent, silent, whole},
         18,
         Reason::largestUnanswered,
         false,
         3,
         15,
         0},
        {"small answers, then silence in the second round",
         {smallOnly, silent, whole, whole},
         6,
         Reason::largestUnanswered,
         false,
         1,
         10,
         5},
        {"the largest answered, then silence in the second round",
         {whole, silent, whole, whole},
         6,
         Reason::silence,
         true,
         2,
         10,
         5},
        {"three rounds without the largest",
         {smallOnly, smallOnly, smallOnly, whole},
         18,
         Reason::largestUnanswered,
         false,
         3,
         15,
         15},
        {"silence past the third round", {whole, whole, whole, silent, whole}, 6, Reason::silence, true, 4, 20, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PathMapSweepTally tally = run(c.rounds, c.silentRun);
        ASSERT_TRUE(tally.cut);
        EXPECT_EQ(tally.cut->reason, c.reason);
        EXPECT_EQ(!tally.samples.empty(), c.samplesKept);
        EXPECT_EQ(tally.cut->largestSent, c.largestSent);
        EXPECT_EQ(tally.cut->smallerSent, c.smallerSent);
        EXPECT_EQ(tally.cut->smallerAnswered, c.smallerAnswered);
    }
    // A whole sweep has no cut and keeps every answer.
    const PathMapSweepTally full = run({whole, whole, whole, whole}, 18);
    EXPECT_FALSE(full.cut);
    EXPECT_EQ(full.samples.size(), 6U);
    EXPECT_EQ(full.samples.at(1472).size(), 4U);
}

}  // namespace
}  // namespace kestrava::testing
