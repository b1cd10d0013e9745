#include "DesignSystem/Charts/ChartContent.hpp"

#include <algorithm>

namespace kestrava {

bool ChartContent::isEmpty() const {
    return std::all_of(series.begin(), series.end(), [](const Series& s) { return s.points.empty(); });
}

}  // namespace kestrava
