#pragma once
#include <vector>

namespace kestrava {

// One interval of a transfer.
struct ThroughputSnapshot {
    double bytes = 0;
    double seconds = 0;
    bool operator==(const ThroughputSnapshot&) const = default;
};

// The internet test's throughput average: it slides with the window while the
// speed rises or holds, and stops sliding at the first window below the best,
// from then on averaging from the best window's start to the newest interval.
// Owned by one transfer loop.
class StableMovingAverage {
public:
    StableMovingAverage(int windowSize, int resetThreshold)
        : windowSize_(windowSize), resetThreshold_(resetThreshold) {}

    // Takes the caller's whole list so far (oldest first) and returns bits per
    // second. Touches only the window or the snapshots added since last call.
    double speed(const std::vector<ThroughputSnapshot>& snapshots);

    int windowSize() const { return windowSize_; }
    int resetThreshold() const { return resetThreshold_; }
    std::size_t startIndex() const { return startIndex_; }
    double currentSpeed() const { return currentSpeed_; }
    bool isFixed() const { return isFixed_; }
    double bytes() const { return bytes_; }
    double seconds() const { return seconds_; }

private:
    int windowSize_;
    int resetThreshold_;
    std::size_t startIndex_ = 0;
    double currentSpeed_ = 0;
    bool isFixed_ = false;
    double bytes_ = 0;
    double seconds_ = 0;
};

}  // namespace kestrava
