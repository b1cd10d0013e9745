#include "SpeedTest/Engine/Measurement/FastThroughputPolicy.hpp"

#include <algorithm>

namespace kestrava {

FastThroughputPolicy::FastThroughputPolicy(StableDeltaStopper stopper, double minDuration, int maxConnections)
    : stopper_(stopper), minDuration_(minDuration), maxConnections_(maxConnections) {}

int FastThroughputPolicy::connectionsFor(int w, double s, int m) {
    if (w >= m) return w;
    if (s > 50'000'000) return w < 2 ? std::min(m, 3) : m;
    if (s > 10'000'000 && w < 5) return w < 2 ? std::min(m, 3) : std::min(m, 5);
    if (s > 1'000'000 && w < 3) return std::min(m, 3);
    if (s > 500'000 && w < 2) return std::min(m, 3);
    return w;
}

ThroughputTick FastThroughputPolicy::tick(double e, std::uint64_t b, double a, int w) {
    const double da = a - lastActive_;
    const std::uint64_t db = b - lastBytes_;
    const bool newData = da > 0 && b != lastBytes_;
    lastBytes_ = b;
    lastActive_ = a;

    bool done = false;
    if (newData) {
        snapshots_.push_back({static_cast<double>(db), da});
        speed_ = aggregator_.speed(snapshots_);
        windowMbps_ = window_.add(da, static_cast<double>(db));
        if (e > minDuration_ && e <= stopper_.maxDuration) {
            done = stopper_.isComplete(e, published_, speed_);
            if (!done) published_.push_back(speed_);
        }
        if (e <= minDuration_ && e <= stopper_.maxDuration) published_.push_back(speed_);
        if (e > stopper_.maxDuration) {
            speed_ = aggregator_.speed(snapshots_);
            done = true;
        }
    } else if (e > stopper_.maxDuration) {
        speed_ = aggregator_.speed(snapshots_);
        done = true;
    }
    return {speed_ / 1e6, windowMbps_, connectionsFor(w, speed_, maxConnections_), done};
}

ThroughputFinal FastThroughputPolicy::final(double, std::uint64_t) const {
    return {speed_ / 1e6, aggregator_.seconds()};
}

}  // namespace kestrava
