#include "SpeedTest/Views/Speed/Logic/ThroughputScale.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

ThroughputScale ThroughputScale::make(const std::vector<ThroughputPoint>& points, double elapsed) {
    ThroughputScale s;
    const ThroughputPoint* first = nullptr;
    double largest = 0;
    for (const auto& p : points) {
        if (!std::isfinite(p.mbps) || !std::isfinite(p.seconds)) continue;
        if (!first) first = &p;
        largest = std::max(largest, p.mbps);
    }
    s.xLower = first ? std::max(0.0, std::floor(first->seconds)) : 0;
    s.xUpper = std::max(s.xLower + 10, std::isfinite(elapsed) ? elapsed : 0);
    s.yMax = largest > 0 ? 1.15 * largest : 100;
    return s;
}

std::string ThroughputScale::xLabel(double seconds) {
    return std::to_string(static_cast<long long>(std::trunc(seconds))) + " s";
}

}  // namespace kestrava
