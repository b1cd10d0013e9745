#include "SpeedTest/Engine/Measurement/WindowAverage.hpp"

#include <cmath>

namespace kestrava {

double WindowAverage::add(double seconds, double bytes) {
    points_.push_back({seconds, bytes});
    while (points_.size() > static_cast<std::size_t>(size_)) points_.pop_front();
    double s = 0, b = 0;
    for (const Point& p : points_) {
        s += p.seconds;
        b += p.bytes;
    }
    const double mbps = b * 8 / s / 1e6;
    if (!(s > 0) || !(b >= 0) || !std::isfinite(mbps)) return 0;
    return mbps;
}

}  // namespace kestrava
