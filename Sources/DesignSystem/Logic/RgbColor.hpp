#pragma once

namespace kestrava {

// A colour as sRGB components in 0…1; the widget layer turns it into a QColor.
struct RgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    constexpr RgbColor withOpacity(double value) const noexcept { return {red, green, blue, value}; }
    friend constexpr bool operator==(const RgbColor&, const RgbColor&) noexcept = default;
};

}  // namespace kestrava
