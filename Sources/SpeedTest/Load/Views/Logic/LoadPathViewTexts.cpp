#include "SpeedTest/Load/Views/Logic/LoadPathViewTexts.hpp"

#include <algorithm>

namespace kestrava {

Quality LoadPathViewTexts::headlineQuality(const LoadPath& path) {
    if (!path.clearUpTo) return Quality::critical;
    if (*path.clearUpTo < path.highestTested()) return Quality::fair;
    if (!path.limited) return Quality::excellent;
    return Quality::fair;
}

double LoadPathViewTexts::healthBarWidth(std::int64_t health) {
    return std::max(static_cast<double>(health) * 40 / 100, 3.0);
}

LoadPathViewTexts::Dot LoadPathViewTexts::dot(const LoadPath::Item& item) {
    using S = LoadPath::Item::Status;
    switch (item.status) {
    case S::ok: return Dot::excellent;
    case S::worse: return item.score >= 60 ? Dot::fair : Dot::critical;
    case S::noReading: return Dot::ring;
    case S::noData: return Dot::none;
    }
    return Dot::none;
}

std::string LoadPathViewTexts::itemText(const LoadPath::Item& item) {
    std::string text = item.value.value_or("—");
    if (item.metric != LoadPath::Metric::bandwidth) return text;
    const std::string unit = " Mbps";
    for (auto at = text.find(unit); at != std::string::npos; at = text.find(unit, at)) text.erase(at, unit.size());
    return text;
}

std::string LoadPathViewTexts::levelHeader(const LoadPath& path) {
    return path.unit == "conexões" ? "Conexões" : "Conexões/s";
}

}  // namespace kestrava
