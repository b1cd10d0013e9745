#include "SpeedTest/Load/LoadFormat/LoadTime.hpp"

#include <cmath>
#include <cstdio>

namespace kestrava {

std::string LoadTime::clock(double seconds) {
    // Beyond a century of seconds the clock makes no sense; cap it so the
    // conversion stays defined.
    double floored = std::isfinite(seconds) ? std::floor(seconds) : 0;
    if (floored < 0) floored = 0;
    if (floored > 3.2e9) floored = 3.2e9;
    const auto s = static_cast<long long>(floored);
    char buffer[32];
    if (s < 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return buffer;
}

}  // namespace kestrava
