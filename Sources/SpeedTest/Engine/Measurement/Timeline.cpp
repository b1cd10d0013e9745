#include "SpeedTest/Engine/Measurement/Timeline.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

Timeline::Reduced Timeline::downsample(const std::vector<Point>& points, double d, int n) {
    if (points.empty() || !(d > 0) || !std::isfinite(d)) return {};
    n = std::max(n, 1);
    const double interval = std::max(std::ceil(d / n * 20) / 20, 0.25);
    const double buckets = std::ceil(d / interval);
    // d ÷ interval is at most about n (+1 for the rounding), so this is small.
    const std::size_t last = buckets < 2 ? 0 : static_cast<std::size_t>(buckets) - 1;

    std::vector<double> sums(last + 1, 0.0);
    std::vector<int> counts(last + 1, 0);
    for (const Point& p : points) {
        if (!std::isfinite(p.seconds) || !std::isfinite(p.mbps)) continue;
        const double slot = std::trunc(p.seconds / interval);
        std::size_t index;
        if (slot < 1)
            index = 0;
        else if (slot >= static_cast<double>(last))
            index = last;
        else
            index = static_cast<std::size_t>(slot);
        sums[index] += p.mbps;
        ++counts[index];
    }
    if (std::none_of(counts.begin(), counts.end(), [](int c) { return c > 0; })) return {};
    Reduced reduced{interval, {}};
    reduced.values.reserve(last + 1);
    double previous = 0;
    for (std::size_t i = 0; i <= last; ++i) {
        if (counts[i] > 0) previous = sums[i] / counts[i];
        reduced.values.push_back(previous);
    }
    return reduced;
}

}  // namespace kestrava
