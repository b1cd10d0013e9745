#include "SpeedTest/Statistics/StableMovingAverage.hpp"

#include <algorithm>

namespace kestrava {

double StableMovingAverage::speed(const std::vector<ThroughputSnapshot>& snapshots) {
    const std::size_t n = snapshots.size();
    const bool belowThreshold = resetThreshold_ > 0 && n < static_cast<std::size_t>(resetThreshold_);
    if (belowThreshold) {
        startIndex_ = 0;
        currentSpeed_ = 0;
        isFixed_ = false;
        bytes_ = 0;
        seconds_ = 0;
    }
    if (belowThreshold || !isFixed_) {
        const std::size_t window = windowSize_ > 0 ? std::min(n, static_cast<std::size_t>(windowSize_)) : 0;
        double windowBytes = 0, windowSeconds = 0;
        for (std::size_t i = n - window; i < n; ++i) {
            windowBytes += snapshots[i].bytes;
            windowSeconds += snapshots[i].seconds;
        }
        const double average = windowSeconds > 0 ? windowBytes / windowSeconds : 0;
        if (average >= currentSpeed_) {
            currentSpeed_ = average;
            bytes_ = windowBytes;
            seconds_ = windowSeconds;
            startIndex_ = n;
        } else {
            isFixed_ = true;  // also for NaN: the best window's sums stay
        }
    }
    for (std::size_t i = startIndex_; i < n; ++i) {
        bytes_ += snapshots[i].bytes;
        seconds_ += snapshots[i].seconds;
    }
    startIndex_ = n;
    return seconds_ > 0 ? bytes_ * 8.0 / seconds_ : 0;
}

}  // namespace kestrava
