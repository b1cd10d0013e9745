#include "DesignSystem/Charts/ChartContent.hpp"

#include <algorithm>

namespace kestrava {

QString ChartContent::yUnit() const {
    if (!y.unit.isEmpty()) return y.unit;
    QString shared;
    for (const Series& s : series) {
        if (s.unit.isEmpty()) continue;
        if (!shared.isEmpty() && shared != s.unit) return {};
        shared = s.unit;
    }
    return shared;
}

bool ChartContent::isEmpty() const {
    return std::all_of(series.begin(), series.end(), [](const Series& s) { return s.points.empty(); });
}

}  // namespace kestrava
