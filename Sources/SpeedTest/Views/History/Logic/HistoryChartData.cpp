#include "SpeedTest/Views/History/Logic/HistoryChartData.hpp"

#include <algorithm>

namespace kestrava {

std::vector<HistoryChartData::Point> HistoryChartData::points(const std::vector<SpeedTestResult>& results) {
    std::vector<Point> list;
    for (const auto& r : results) {
        if (r.download)
            list.push_back(
                {r.id().description() + "-d", r.date(), r.download->mbps, SpeedDirection::download, r.kind()});
        if (r.upload)
            list.push_back({r.id().description() + "-u", r.date(), r.upload->mbps, SpeedDirection::upload, r.kind()});
    }
    std::stable_sort(list.begin(), list.end(), [](const Point& a, const Point& b) { return a.date < b.date; });
    return list;
}

std::vector<SpeedTestKind> HistoryChartData::kinds(const std::vector<SpeedTestResult>& results) {
    std::vector<SpeedTestKind> list;
    for (auto kind : {SpeedTestKind::internet, SpeedTestKind::lan})
        if (std::any_of(results.begin(), results.end(), [kind](const auto& r) { return r.kind() == kind; }))
            list.push_back(kind);
    return list;
}

bool HistoryChartData::labelsShowTime(const std::vector<SpeedTestResult>& results) {
    if (results.empty()) return false;
    const auto [low, high] = std::minmax_element(results.begin(), results.end(),
                                                 [](const auto& a, const auto& b) { return a.date() < b.date(); });
    return high->date() - low->date() < std::chrono::hours(48);
}

std::string HistoryChartData::seriesName(SpeedTestKind kind, SpeedDirection direction) {
    return std::string(kind == SpeedTestKind::lan ? "Rede local" : "Internet") + " · " +
           (direction == SpeedDirection::download ? "Download" : "Upload");
}

}  // namespace kestrava
