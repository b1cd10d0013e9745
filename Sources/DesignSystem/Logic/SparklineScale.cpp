#include "DesignSystem/Logic/SparklineScale.hpp"

#include <algorithm>

namespace kestrava {

SparklineScale SparklineScale::compute(const std::vector<std::optional<double>>& values, bool baselineZero) noexcept {
    SparklineScale s;
    std::size_t present = 0;
    double smallest = 0, largest = 0;
    for (const auto& v : values) {
        if (!v) continue;
        smallest = present == 0 ? *v : std::min(smallest, *v);
        largest = present == 0 ? *v : std::max(largest, *v);
        ++present;
    }
    s.xMin = 0;
    s.xMax = std::max(static_cast<double>(values.size()) - 1, 1.0);
    double hi = present == 0 ? 1 : std::max(largest, 0.001);
    double lo = baselineZero ? 0 : (present == 0 ? 0 : smallest);
    s.yMin = lo;
    s.yMax = hi + 0.15 * (hi - lo) + 0.0001;
    s.areaBase = baselineZero ? 0 : (present == 0 ? 0 : smallest);
    return s;
}

}  // namespace kestrava
