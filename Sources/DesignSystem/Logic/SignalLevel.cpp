#include "DesignSystem/Logic/SignalLevel.hpp"

#include <algorithm>

namespace kestrava::SignalLevel {

int clamp(int level) noexcept { return std::clamp(level, 0, 4); }

int fromRSSI(double dBm) noexcept {
    if (dBm >= -50) return 4;
    if (dBm >= -60) return 3;
    if (dBm >= -67) return 2;
    if (dBm >= -75) return 1;
    return 0;
}

Quality grade(int level) noexcept { return *Quality::fromRaw(clamp(level)); }

std::string accessibilityLabel(int level) { return "Sinal " + std::to_string(clamp(level)) + " de 4"; }

}  // namespace kestrava::SignalLevel
