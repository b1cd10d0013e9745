#include "DesignSystem/Charts/ChartSpec.hpp"

#include <algorithm>

namespace kestrava {

bool ChartSpec::isEmpty() const {
    return std::all_of(series.begin(), series.end(), [](const Series& s) { return s.points.empty(); });
}

}  // namespace kestrava
