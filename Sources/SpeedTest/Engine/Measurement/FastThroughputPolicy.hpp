#pragma once
#include "SpeedTest/Engine/Measurement/ThroughputPolicy.hpp"
#include "SpeedTest/Engine/Measurement/WindowAverage.hpp"
#include "SpeedTest/Statistics/StableDeltaStopper.hpp"
#include "SpeedTest/Statistics/StableMovingAverage.hpp"

#include <cstdint>
#include <vector>

namespace kestrava {

// The internet test's policy: rates over the time with a request in flight,
// more workers as the speed shows it can use them, and an end once the speed
// is stable (always at the stopper's maximum time).
class FastThroughputPolicy {
public:
    FastThroughputPolicy(StableDeltaStopper stopper, double minDuration, int maxConnections);

    ThroughputTick tick(double elapsed, std::uint64_t bytes, double activeSeconds, int workers);
    // The current speed and the seconds the average covers, whatever the arguments.
    ThroughputFinal final(double elapsed = 0, std::uint64_t bytes = 0) const;

    // Workers wanted with w running at s bits per second.
    static int connectionsFor(int workers, double bitsPerSecond, int maxConnections);

    const std::vector<ThroughputSnapshot>& snapshots() const noexcept { return snapshots_; }
    const std::vector<double>& published() const noexcept { return published_; }
    double speed() const noexcept { return speed_; }

private:
    StableDeltaStopper stopper_;
    double minDuration_;
    int maxConnections_;
    StableMovingAverage aggregator_{5, 5};
    std::vector<ThroughputSnapshot> snapshots_;
    std::vector<double> published_;
    std::uint64_t lastBytes_ = 0;
    double lastActive_ = 0;
    double speed_ = 0;
    WindowAverage window_{5};
    double windowMbps_ = 0;
};

static_assert(ThroughputPolicy<FastThroughputPolicy>);

}  // namespace kestrava
