#include "SpeedTest/Engine/Measurement/LatencyCollector.hpp"

namespace kestrava {

void LatencyCollector::add(double ms, int connection) {
    std::lock_guard lock(mutex_);
    samples_[connection].push_back(ms);
}

LatencyCollector::Samples LatencyCollector::snapshot() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

}  // namespace kestrava
