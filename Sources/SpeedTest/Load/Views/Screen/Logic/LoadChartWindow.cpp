#include "SpeedTest/Load/Views/Screen/Logic/LoadChartWindow.hpp"

#include <algorithm>

namespace kestrava {

std::string_view rawValue(LoadChartWindow window) {
    switch (window) {
    case LoadChartWindow::oneMinute: return "oneMinute";
    case LoadChartWindow::fiveMinutes: return "fiveMinutes";
    case LoadChartWindow::thirtyMinutes: return "thirtyMinutes";
    case LoadChartWindow::all: break;
    }
    return "all";
}

std::optional<LoadChartWindow> loadChartWindow(std::string_view text) {
    for (const LoadChartWindow window : allLoadChartWindows)
        if (rawValue(window) == text) return window;
    return std::nullopt;
}

std::string_view label(LoadChartWindow window) {
    switch (window) {
    case LoadChartWindow::oneMinute: return "1 min";
    case LoadChartWindow::fiveMinutes: return "5 min";
    case LoadChartWindow::thirtyMinutes: return "30 min";
    case LoadChartWindow::all: break;
    }
    return "Tudo";
}

std::optional<double> length(LoadChartWindow window) {
    switch (window) {
    case LoadChartWindow::oneMinute: return 60.0;
    case LoadChartWindow::fiveMinutes: return 300.0;
    case LoadChartWindow::thirtyMinutes: return 1800.0;
    case LoadChartWindow::all: break;
    }
    return std::nullopt;
}

std::span<const LoadSample> visibleSamples(std::span<const LoadSample> samples, LoadChartWindow window) {
    const auto seconds = length(window);
    if (!seconds || samples.empty()) return samples;
    const double cutoff = samples.back().t - *seconds;
    // Kept in order, so the first sample inside the window starts the span.
    const auto first =
        std::find_if(samples.begin(), samples.end(), [cutoff](const LoadSample& s) { return s.t >= cutoff; });
    return samples.subspan(static_cast<std::size_t>(first - samples.begin()));
}

}  // namespace kestrava
