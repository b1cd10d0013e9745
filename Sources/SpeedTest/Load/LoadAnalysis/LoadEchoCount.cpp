#include "SpeedTest/Load/LoadAnalysis/LoadEchoCount.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {
namespace {

constexpr double z = 1.96;

// The Wilson score bound below (sign −1) or above (+1) the observed share.
double bound(const LoadEchoCount& c, double sign) {
    if (c.sent <= 0) return sign < 0 ? 0.0 : 1.0;
    const double n = static_cast<double>(c.sent);
    const double p = c.share();
    const double spread = 1 + z * z / n;
    const double centre = (p + z * z / (2 * n)) / spread;
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / spread;
    return std::clamp(centre + sign * half, 0.0, 1.0);
}

}  // namespace

double LoadEchoCount::share() const {
    if (sent <= 0) return 0;
    return std::clamp(static_cast<double>(lost) / static_cast<double>(sent), 0.0, 1.0);
}

double LoadEchoCount::lowest() const { return bound(*this, -1); }
double LoadEchoCount::highest() const { return bound(*this, 1); }

bool LoadEchoCount::above(const LoadEchoCount& before) const { return lowest() > before.highest(); }

LoadEchoCount& LoadEchoCount::operator+=(const LoadEchoCount& other) {
    sent += other.sent;
    lost += other.lost;
    return *this;
}

}  // namespace kestrava
