#include "ProbeServer/Engine/UDP/UDPSendPlan.hpp"

#include <cmath>

namespace kestrava {

double UDPSendPlan::interval() const noexcept { return static_cast<double>(packetSize) * 8.0 / (rateMbps * 1e6); }

std::int64_t UDPSendPlan::packetCount() const noexcept {
    const double count = std::floor(duration * 1e9 / (interval() * 1e9));
    // The comparisons also catch NaN (a zero rate and size, say).
    if (!(count >= 1)) return 1;
    if (!(count < 9.0e18)) return static_cast<std::int64_t>(9.0e18);
    return static_cast<std::int64_t>(count);
}

}  // namespace kestrava
