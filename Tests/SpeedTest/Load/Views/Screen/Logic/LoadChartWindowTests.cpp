#include <gtest/gtest.h>

#include <vector>

#include "SpeedTest/Load/Views/Screen/Logic/LoadChartWindow.hpp"

namespace kestrava {
namespace {

TEST(LoadChartWindow, WindowsCountBackFromTheNewestSample) {
    std::vector<LoadSample> samples(401);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i].t = static_cast<double>(i);
    struct Case {
        LoadChartWindow window;
        double firstT;
        std::size_t count;
    };
    for (const Case& c : std::vector<Case>{{LoadChartWindow::oneMinute, 340, 61},
                                           {LoadChartWindow::fiveMinutes, 100, 301},
                                           {LoadChartWindow::thirtyMinutes, 0, 401},
                                           {LoadChartWindow::all, 0, 401}}) {
        const auto visible = visibleSamples(samples, c.window);
        ASSERT_EQ(visible.size(), c.count) << rawValue(c.window);
        EXPECT_EQ(visible.front().t, c.firstT);
        EXPECT_EQ(visible.back().t, 400);
    }
    EXPECT_TRUE(visibleSamples({}, LoadChartWindow::oneMinute).empty());
}

TEST(LoadChartWindow, NamesAndLabelsRoundTrip) {
    for (const LoadChartWindow window : allLoadChartWindows) EXPECT_EQ(loadChartWindow(rawValue(window)), window);
    EXPECT_FALSE(loadChartWindow("OneMinute"));
    EXPECT_FALSE(loadChartWindow(""));
    EXPECT_EQ(label(LoadChartWindow::oneMinute), "1 min");
    EXPECT_EQ(label(LoadChartWindow::thirtyMinutes), "30 min");
    EXPECT_EQ(label(LoadChartWindow::all), "Tudo");
    EXPECT_EQ(length(LoadChartWindow::fiveMinutes), 300.0);
    EXPECT_FALSE(length(LoadChartWindow::all));
}

}  // namespace
}  // namespace kestrava
