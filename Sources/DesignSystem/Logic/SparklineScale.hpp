#pragma once
#include <optional>
#include <vector>

namespace kestrava {

// Domains and area base of a sparkline; a missing value is a gap.
struct SparklineScale {
    double xMin = 0;
    double xMax = 1;
    double yMin = 0;
    double yMax = 1;
    double areaBase = 0;  // where the filled area starts

    static SparklineScale compute(const std::vector<std::optional<double>>& values, bool baselineZero) noexcept;
};

}  // namespace kestrava
