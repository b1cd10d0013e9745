#pragma once
#include <string>
#include <vector>

#include "SpeedTest/Results/SpeedDirection.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

// The points of the history chart, its kinds and its label style.
struct HistoryChartData {
    struct Point {
        std::string id;  // UUID text + "-d" / "-u"
        SpeedTestResult::Date date;
        double mbps = 0;
        SpeedDirection direction = SpeedDirection::download;
        SpeedTestKind kind = SpeedTestKind::internet;
    };

    // Oldest first.
    static std::vector<Point> points(const std::vector<SpeedTestResult>& results);
    // internet, lan: those present.
    static std::vector<SpeedTestKind> kinds(const std::vector<SpeedTestResult>& results);
    // Hour and minute under a 48-hour span (and for no span), else day and month.
    static bool labelsShowTime(const std::vector<SpeedTestResult>& results);
    // "Rede local · Upload".
    static std::string seriesName(SpeedTestKind kind, SpeedDirection direction);
};

}  // namespace kestrava
