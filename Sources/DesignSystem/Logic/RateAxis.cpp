#include "DesignSystem/Logic/RateAxis.hpp"

#include "LanCore/Formatting/Fmt.hpp"

#include <cmath>

namespace kestrava {

RateAxis RateAxis::forTop(double topMbps) {
    if (std::isfinite(topMbps) && topMbps >= 1000) return {"Gbps", 1000};
    if (std::isfinite(topMbps) && topMbps > 0 && topMbps < 1) return {"kbps", 0.001};
    return {};
}

std::string RateAxis::label(double mbps) const {
    if (!std::isfinite(mbps)) return {};
    const double v = mbps / mbpsPerUnit;
    if (std::abs(v) < 1e-9) return "0";
    int decimals = 0;
    while (decimals < 2 && std::abs(v * std::pow(10, decimals) - std::round(v * std::pow(10, decimals))) > 1e-6)
        ++decimals;
    return Fmt::number(v, decimals);
}

}  // namespace kestrava
