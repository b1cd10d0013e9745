#pragma once
#include "DesignSystem/Logic/RgbColor.hpp"

// The one set of lengths and colours every screen is drawn with. Lengths are
// layout points (device-independent pixels). The colours that follow the light
// or dark appearance live in DesignSystem/ThemeColors.hpp.
namespace kestrava::DS {

namespace Space {
inline constexpr double xxs = 2;
inline constexpr double xs = 4;
inline constexpr double s = 8;
inline constexpr double m = 12;
inline constexpr double l = 16;
inline constexpr double xl = 24;
inline constexpr double xxl = 32;
}  // namespace Space

namespace Radius {
inline constexpr double card = 16;
inline constexpr double inner = 10;
inline constexpr double small = 6;
}  // namespace Radius

inline constexpr double contentMaxWidth = 1180;

// Opacity of the primary foreground colour that makes the inset fill.
inline constexpr double insetFillOpacity = 0.045;
// Opacity applied to the separator colour for card borders.
inline constexpr double cardStrokeOpacity = 0.55;

// One colour per kind of figure. `noise` is the secondary foreground colour
// and therefore not a constant (see ThemeColors).
namespace Metric {
inline constexpr RgbColor download{0.05, 0.62, 0.98};
inline constexpr RgbColor upload{0.62, 0.38, 0.98};
inline constexpr RgbColor latency{0.98, 0.58, 0.10};
inline constexpr RgbColor jitter{0.93, 0.36, 0.62};
inline constexpr RgbColor loss{0.94, 0.27, 0.27};
inline constexpr RgbColor signal{0.20, 0.78, 0.55};
}  // namespace Metric

}  // namespace kestrava::DS
