#include "SpeedTest/Probe/Planes/UDPPacingPlan.hpp"

#include <cmath>

namespace kestrava {

std::int64_t UDPPacingPlan::packetCount() const noexcept {
    const double count = std::floor(duration * 1e9 / intervalNs());
    if (!(count >= 1)) return 1;  // NaN too
    if (count > 1e15) return static_cast<std::int64_t>(1e15);
    return static_cast<std::int64_t>(count);
}

}  // namespace kestrava
