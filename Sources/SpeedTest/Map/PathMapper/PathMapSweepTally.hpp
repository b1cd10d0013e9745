#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "SpeedTest/Map/PathMapBuilder/PathMapInputs.hpp"
#include "SpeedTest/Map/PathMapper/PathMapTiming.hpp"

namespace kestrava {

// The tally of one packet-size sweep, from this computer or relayed: the
// answers by size, the run of unanswered packets, and why the sweep stopped
// before its last round.
class PathMapSweepTally {
public:
    using Cut = PathMapInputs::SweepCut;
    using Samples = std::map<int, std::vector<std::uint64_t>>;

    PathMapSweepTally(const PathMapTiming& timing, int sizesPerRound, int largest);

    // One packet's answer, or none; enough unanswered in a row end the sweep.
    void add(int size, std::optional<std::uint64_t> rttNs);
    // After each round, the one of a cut included: three rounds without the
    // largest size end the sweep and drop what it gathered; so does a sweep
    // that went silent before its third round ended without an answer of the
    // largest size.
    void afterRound(int round);
    void end(Cut::Reason reason);
    bool ended() const noexcept { return cut.has_value(); }

    Samples samples;
    std::optional<Cut> cut;

private:
    std::int64_t planned_;
    int silentLimit_;
    int largest_;
    std::int64_t answered_ = 0;
    std::int64_t largestSent_ = 0;
    std::int64_t smallerSent_ = 0;
    std::int64_t smallerAnswered_ = 0;
    int silent_ = 0;
};

}  // namespace kestrava
