#pragma once
#include "LanCore/Formatting/Quality.hpp"

#include <string>

namespace kestrava::SignalLevel {

int clamp(int level) noexcept;
// 4 from −50 dBm, 3 from −60, 2 from −67, 1 from −75, else 0.
int fromRSSI(double dBm) noexcept;
// The grade whose raw value is the level.
Quality grade(int level) noexcept;
// "Sinal 3 de 4".
std::string accessibilityLabel(int level);
// Height of bar i (0…3): 5, 8, 11, 14 points.
inline constexpr double barHeight(int i) noexcept { return 5 + 3 * i; }
inline constexpr double barWidth = 4;
inline constexpr double barSpacing = 2;
inline constexpr double barCornerRadius = 1.5;

}  // namespace kestrava::SignalLevel
