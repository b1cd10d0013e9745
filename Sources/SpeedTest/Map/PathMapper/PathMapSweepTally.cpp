#include "SpeedTest/Map/PathMapper/PathMapSweepTally.hpp"

namespace kestrava {

PathMapSweepTally::PathMapSweepTally(const PathMapTiming& timing, int sizesPerRound, int largest)
    : planned_(std::int64_t{timing.sweepRounds} * sizesPerRound),
      silentLimit_(timing.sweepSilentRun),
      largest_(largest) {}

void PathMapSweepTally::add(int size, std::optional<std::uint64_t> rttNs) {
    if (ended()) return;
    if (size == largest_) {
        ++largestSent_;
    } else {
        ++smallerSent_;
        if (rttNs) ++smallerAnswered_;
    }
    if (rttNs) {
        samples[size].push_back(*rttNs);
        ++answered_;
        silent_ = 0;
        return;
    }
    if (silentLimit_ > 0 && ++silent_ >= silentLimit_) end(Cut::Reason::silence);
}

void PathMapSweepTally::afterRound(int round) {
    constexpr int checkedRound = 3;
    if (round > checkedRound || samples.contains(largest_)) return;
    // Silence before the check has the check's answer; other cuts keep theirs.
    if (ended() && cut->reason != Cut::Reason::silence) return;
    if (!ended() && round < checkedRound) return;
    cut.reset();
    end(Cut::Reason::largestUnanswered);
    samples.clear();
}

void PathMapSweepTally::end(Cut::Reason reason) {
    if (ended()) return;
    cut = Cut{reason, answered_, planned_, silentLimit_, largestSent_, smallerSent_, smallerAnswered_};
}

}  // namespace kestrava
