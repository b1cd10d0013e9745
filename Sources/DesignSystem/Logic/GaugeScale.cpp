#include "DesignSystem/Logic/GaugeScale.hpp"

#include "LanCore/Formatting/Fmt.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

const std::vector<double>& GaugeScale::defaultStops() {
    static const std::vector<double> stops{0, 10, 50, 100, 250, 500, 1000};
    return stops;
}

std::vector<double> GaugeScale::stops(std::optional<double> linkMbps) {
    if (!linkMbps) return defaultStops();
    // A NaN fails both comparisons and keeps the default scale.
    if (*linkMbps > 5000) return {0, 10, 100, 500, 1000, 2500, 5000, 10000};
    if (*linkMbps > 1000) return {0, 10, 50, 100, 500, 1000, 2500};
    return defaultStops();
}

double GaugeScale::fraction(const std::vector<double>& stops, double x) noexcept {
    if (stops.empty() || !(x > 0)) return 0;
    auto n = stops.size();
    if (x >= stops.back()) return 1;
    if (n == 1) return 1;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (stops[i + 1] >= x) {
            double span = stops[i + 1] - stops[i];
            double inside = span > 0 ? (x - stops[i]) / span : 0;
            return (static_cast<double>(i) + inside) / static_cast<double>(n - 1);
        }
    }
    return 1;
}

std::string GaugeScale::labelText(double v) {
    if (v >= 1000) {
        int decimals = std::fmod(v, 1000) != 0 ? 1 : 0;
        return Fmt::number(v / 1000, decimals) + "G";
    }
    return Fmt::number(v, 0);
}

double GaugeScale::labelAngle(std::size_t index, std::size_t count) noexcept {
    double m = count < 2 ? 1 : static_cast<double>(count - 1);
    return startAngle + sweep * static_cast<double>(index) / m;
}

bool GaugeScale::labelReached(std::size_t index, std::size_t count, double fraction, double mbps) noexcept {
    if (count == 0 || !(mbps > 0)) return false;
    return static_cast<double>(count - 1) * fraction >= static_cast<double>(index) - 0.001;
}

double GaugeScale::drawnFraction(double fraction) noexcept {
    if (fraction >= 1) return 1;
    if (!(fraction > 0.0005)) return 0.0005;  // NaN and negatives also land on the dot
    return fraction;
}

double GaugeScale::arcEndAngle(double fraction) noexcept { return startAngle + sweep * drawnFraction(fraction); }

GaugeLayout GaugeLayout::forSize(double width, double height) noexcept {
    return forDiameter(std::max(0.0, std::min(width, 1.12 * height)));
}

GaugeLayout GaugeLayout::forDiameter(double d) noexcept {
    GaugeLayout g;
    g.diameter = d;
    g.lineWidth = std::max(10.0, 0.065 * d);
    g.arcRadius = 0.5 * d - 0.035 * d;
    g.labelRadius = 0.5 * d - 2.3 * g.lineWidth;
    g.labelFont = std::max(9.0, 0.085 * g.labelRadius);
    g.numberFont = 0.2 * d;
    g.titleFont = std::max(12.0, 0.052 * d);
    g.unitFont = std::max(12.0, 0.055 * d);
    g.captionFont = std::max(11.0, 0.042 * d);
    g.captionTopPadding = 0.02 * d;
    g.stackSpacing = 0.015 * d;
    g.stackOffset = 0.03 * d;
    if (d < compactBelow) {
        g.compact = true;
        g.titleFont = 10;
        g.unitFont = 10;
        g.stackOffset = 0;
    }
    return g;
}

}  // namespace kestrava

namespace kestrava {

SpeedGaugeFace SpeedGaugeFace::compute(double mbps, const std::vector<double>& stops, const std::string& title) {
    SpeedGaugeFace face;
    face.fraction = GaugeScale::fraction(stops, mbps);
    face.arcEndAngle = GaugeScale::arcEndAngle(face.fraction);
    auto [value, unit] = Fmt::speedParts(mbps);
    face.value = value;
    face.unit = unit;
    face.accessibilityLabel = title + ": " + Fmt::speed(mbps);
    for (std::size_t i = 0; i < stops.size(); ++i)
        face.labels.push_back({GaugeScale::labelText(stops[i]), GaugeScale::labelAngle(i, stops.size()),
                               GaugeScale::labelReached(i, stops.size(), face.fraction, mbps)});
    return face;
}

}  // namespace kestrava
