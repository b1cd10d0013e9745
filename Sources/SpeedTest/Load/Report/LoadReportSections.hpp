#pragma once
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/Report/LoadReportChart.hpp"

#include <string>
#include <vector>

namespace kestrava {

// Section builders of the report that need only the run record.
struct LoadReportSections {
    // The score as an arc on a ring; `color` is the grade's.
    static std::string ring(int score, const std::string& color, bool stressed);
    // The drop paragraph of the speed section, or "" without drops.
    static std::string drops(const std::vector<LoadRateStats>& stats);
    // The echo interval of the load stage in whole milliseconds.
    static int echoIntervalMs(const LoadRunSummary& summary);
    // "Linha do tempo", or "" without charts.
    static std::string timeline(const std::vector<LoadReportChart>& charts);
};

}  // namespace kestrava
