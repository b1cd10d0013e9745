#pragma once
#include <functional>
#include <string>
#include <vector>

#include "SpeedTest/Load/Charts/Logic/LoadChartModel.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"

namespace kestrava {

// How a chart frames its time: a live one spans at least 30 s, so it does not
// rescale with every second; a finished run's spans the seconds it holds, so
// a short run does not read as one that went quiet.
enum class LoadChartFrame { live, finished };

// What the four load-over-time charts share: the time domain, the ticks and
// labels of both axes, the empty text, and thinning a long series.
struct LoadChartAxes {
    LoadChartAxes() = delete;

    static constexpr const char* emptyText = "Aparece quando o Bombardeio começar.";

    // 0…30 without samples; else the first t to max(last t, first t + 30)
    // live, max(last t, first t + 1) finished.
    static std::pair<double, double> timeDomain(const std::vector<LoadSample>& samples, LoadChartFrame frame);
    // Sets the x domain and ticks (about 6, run-clock labels) and the y
    // ticks (about 4) over yLower…yUpper with the given label.
    static void apply(LoadChartModel& model, const std::vector<LoadSample>& samples, LoadChartFrame frame,
                      const std::function<std::string(double)>& yLabel, bool wholeTicks = false);
    // A round top for an automatic scale that starts at 0.
    static double niceUpper(double maximum);

    static std::string integerLabel(double value);
    static std::string msLabel(double value);

    // Above twice `columns` points, each column keeps its lowest and highest
    // point (in x order), so a long run draws as fast as a short one and
    // keeps its spikes.
    static std::vector<LoadChartModel::Point> thin(const std::vector<LoadChartModel::Point>& points, double xLower,
                                                   double xUpper, int columns);
};

}  // namespace kestrava
