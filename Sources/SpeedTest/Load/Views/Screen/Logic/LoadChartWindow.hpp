#pragma once
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"

namespace kestrava {

// How far back the dashboard's charts look, measured from the newest sample.
enum class LoadChartWindow { oneMinute, fiveMinutes, thirtyMinutes, all };

inline constexpr std::array<LoadChartWindow, 4> allLoadChartWindows{
    LoadChartWindow::oneMinute, LoadChartWindow::fiveMinutes, LoadChartWindow::thirtyMinutes, LoadChartWindow::all};

std::string_view rawValue(LoadChartWindow window);
std::optional<LoadChartWindow> loadChartWindow(std::string_view text);
std::string_view label(LoadChartWindow window);
// Seconds; absent for the whole run.
std::optional<double> length(LoadChartWindow window);
// The samples whose t is at least the newest t minus the window's length.
std::span<const LoadSample> visibleSamples(std::span<const LoadSample> samples, LoadChartWindow window);

}  // namespace kestrava
