#include "SpeedTest/Views/Speed/Logic/LinkEfficiency.hpp"

#include <cmath>

namespace kestrava {

namespace {

Quality byLowerBounds(double value, double excellent, double good, double fair, double poor) {
    if (value >= excellent) return Quality::excellent;
    if (value >= good) return Quality::good;
    if (value >= fair) return Quality::fair;
    if (value >= poor) return Quality::poor;
    return Quality::critical;
}

}  // namespace

Quality LinkEfficiency::quality(double mbps, std::optional<std::uint64_t> linkBitsPerSecond,
                                std::optional<InterfaceKind> kind) {
    if (!linkBitsPerSecond || *linkBitsPerSecond == 0 || !std::isfinite(mbps) || mbps < 0)
        return byLowerBounds(mbps, 900, 500, 100, 50);
    const double share = mbps / (static_cast<double>(*linkBitsPerSecond) / 1'000'000.0) * 100;
    if (kind == InterfaceKind::wifi) return byLowerBounds(share, 60, 45, 30, 15);
    return byLowerBounds(share, 90, 75, 50, 25);
}

}  // namespace kestrava
