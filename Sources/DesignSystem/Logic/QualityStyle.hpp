#pragma once
#include "DesignSystem/Logic/RgbColor.hpp"
#include "LanCore/Formatting/Quality.hpp"

#include <string_view>

namespace kestrava::QualityStyle {

// The symbol and colour the design gives each grade.
std::string_view systemImage(Quality quality) noexcept;
RgbColor color(Quality quality) noexcept;

}  // namespace kestrava::QualityStyle
