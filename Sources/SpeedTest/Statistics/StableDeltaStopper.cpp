#include "SpeedTest/Statistics/StableDeltaStopper.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrava {

bool StableDeltaStopper::isComplete(double testTime, const std::vector<double>& measurements, double speed) const {
    if (testTime >= maxDuration) return true;
    const auto n = static_cast<std::int64_t>(measurements.size());
    if (n < minStableMeasurements) return false;
    const int w = static_cast<int>(std::ceil(minStableMeasurements * 0.5));
    const int m = lastWindowMaxIndex(measurements, w);
    // The highest of the last w readings must be the oldest of them, so a
    // speed still climbing never ends the phase.
    if (n - m < w) return false;
    double deviation = std::numeric_limits<double>::infinity();
    if (speed > 0) {
        deviation = 0;
        const std::int64_t from = std::max<std::int64_t>(n - std::max(minStableMeasurements, 0), 0);
        for (std::int64_t i = from; i < n; ++i) {
            const double d = std::fabs(measurements[static_cast<std::size_t>(i)] - speed) * 100.0 / speed;
            if (std::isnan(d)) return false;  // a NaN reading is never stable
            deviation = std::max(deviation, d);
        }
    }
    return stabilityDelta >= deviation && testTime >= minDuration;
}

int StableDeltaStopper::lastWindowMaxIndex(const std::vector<double>& values, int windowSize) {
    const auto n = static_cast<std::int64_t>(values.size());
    double best = 0;
    std::int64_t index = 0;
    const std::int64_t low = std::max<std::int64_t>(n - windowSize, 0);
    for (std::int64_t i = n - 1; i >= low; --i) {
        const double v = values[static_cast<std::size_t>(i)];
        if (v >= best) {
            best = v;
            index = i;
        }
    }
    return static_cast<int>(index);
}

}  // namespace kestrava
