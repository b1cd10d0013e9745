#include "SpeedTest/Load/Charts/Logic/LoadChartAxes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DesignSystem/Logic/ChartScale.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadFormat/LoadTime.hpp"

namespace kestrava {

std::pair<double, double> LoadChartAxes::timeDomain(const std::vector<LoadSample>& samples, LoadChartFrame frame) {
    if (samples.empty()) return {0, 30};
    const double first = samples.front().t;
    return {first, std::max(samples.back().t, first + (frame == LoadChartFrame::live ? 30 : 1))};
}

double LoadChartAxes::niceUpper(double maximum) {
    if (!(maximum > 0) || !std::isfinite(maximum)) return 1;
    const double step = ChartScale::niceStep(maximum, 4);
    return std::ceil(maximum / step - 1e-9) * step;
}

void LoadChartAxes::apply(LoadChartModel& model, const std::vector<LoadSample>& samples, LoadChartFrame frame,
                          const std::function<std::string(double)>& yLabel, bool wholeTicks) {
    auto [lower, upper] = timeDomain(samples, frame);
    model.xLower = lower;
    model.xUpper = upper;
    model.xTicks.clear();
    // Run-clock steps: a long run reads 0:00, 1:00, 2:00, not 0:00, 1:40, 3:20.
    for (double v : ChartScale{lower, upper, true, true}.ticks(6)) model.xTicks.push_back({v, LoadTime::clock(v)});
    model.yTicks.clear();
    for (double v : ChartScale{model.yLower, model.yUpper}.ticks(4)) {
        // Counts have no half steps.
        if (wholeTicks && v != std::floor(v)) continue;
        model.yTicks.push_back({v, yLabel(v)});
    }
}

std::string LoadChartAxes::integerLabel(double value) {
    if (!std::isfinite(value)) return {};
    // A probe may count up to the top of the range: the scale then ends at
    // 2^63, which no signed 64-bit count holds.
    constexpr double top = 9223372036854775808.0;
    const double whole = std::trunc(value);
    if (whole >= top) return Fmt::integer(std::numeric_limits<std::int64_t>::max());
    if (whole < -top) return Fmt::integer(std::numeric_limits<std::int64_t>::min());
    return Fmt::integer(static_cast<std::int64_t>(whole));
}

std::string LoadChartAxes::msLabel(double value) {
    if (!std::isfinite(value)) return {};
    return value == 0 ? "0" : Fmt::msValue(value);
}

std::vector<LoadChartModel::Point> LoadChartAxes::thin(const std::vector<LoadChartModel::Point>& points, double xLower,
                                                       double xUpper, int columns) {
    if (columns < 1 || points.size() <= 2 * static_cast<std::size_t>(columns) || !(xUpper > xLower)) return points;
    std::vector<LoadChartModel::Point> out;
    out.reserve((2 * static_cast<std::size_t>(columns)) + 2);
    const double width = (xUpper - xLower) / columns;
    std::size_t i = 0;
    while (i < points.size()) {
        const auto column = std::floor((points[i].x - xLower) / width);
        std::size_t lo = i, hi = i, j = i;
        for (; j < points.size() && std::floor((points[j].x - xLower) / width) == column; ++j) {
            if (points[j].y < points[lo].y) lo = j;
            if (points[j].y > points[hi].y) hi = j;
        }
        out.push_back(points[std::min(lo, hi)]);
        if (lo != hi) out.push_back(points[std::max(lo, hi)]);
        i = j;
    }
    return out;
}

}  // namespace kestrava
