#pragma once
#include <optional>
#include <string>
#include <vector>

#include "SpeedTest/Load/Charts/Logic/LoadChartAxes.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartModel.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"

namespace kestrava {

// The models of the load charts: the same on screen and in the report.
struct LoadChartPresenters {
    LoadChartPresenters() = delete;

    // The samples over time; without a frame, those of a finished run.
    static LoadChartModel connections(const std::vector<LoadSample>& samples, LoadModeChoice mode,
                                      const std::vector<LoadEvent>& marks,
                                      LoadChartFrame frame = LoadChartFrame::finished);
    static LoadChartModel failures(const std::vector<LoadSample>& samples,
                                   LoadChartFrame frame = LoadChartFrame::finished);
    static LoadChartModel latency(const std::vector<LoadSample>& samples, std::optional<double> threshold,
                                  LoadChartFrame frame = LoadChartFrame::finished);
    static LoadChartModel throughput(const std::vector<LoadSample>& samples, std::optional<double> peakDown,
                                     std::optional<double> peakUp, LoadChartFrame frame = LoadChartFrame::finished);
    static LoadChartModel path(const LoadPath& path);

    // 10 without values; else max(1, min(3 × p99, max) × 1.15), raised to
    // 1.1 × a threshold that is no more than twice that.
    static double latencyTop(const std::vector<LoadSample>& samples, std::optional<double> threshold);
    // "999", "1 mil", "1,5 mil".
    static std::string shortLevel(std::int64_t level);
    static LoadChartModel::Ink pathColor(const LoadPath::Level& level);
};

}  // namespace kestrava
