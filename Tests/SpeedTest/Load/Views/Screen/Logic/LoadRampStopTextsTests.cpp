#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadRampStopTexts.hpp"

namespace kestrava {
namespace {

using Limits = std::vector<std::int64_t>;

TEST(LoadRampStopTexts, RampLimitsStopAtTheCapAndKeepTheStoredEnd) {
    struct Case {
        std::int64_t stored;
        std::int64_t cap;
        Limits limits;
    };
    for (const Case& c :
         std::vector<Case>{{12000, 15000, {100, 250, 500, 1000, 2000, 3000, 5000, 7500, 10000, 12000, 15000}},
                           {20000, 3000, {100, 250, 500, 1000, 2000, 3000, 20000}},
                           {2000, 8000, {100, 250, 500, 1000, 2000, 3000, 5000, 7500}},
                           {2000, 20000, {100, 250, 500, 1000, 2000, 3000, 5000, 7500, 10000, 15000, 20000}},
                           {50, 1, {50}}})
        EXPECT_EQ(LoadRampStopTexts::rampLimitOptions(LoadModeChoice::concurrent, c.stored, c.cap), c.limits)
            << c.stored << " under " << c.cap;
    EXPECT_EQ(LoadRampStopTexts::rampLimitOptions(LoadModeChoice::churn, 1000, 10),
              (Limits{100, 250, 500, 1000, 2000, 3000, 5000}))
        << "the churn list is not capped by the connections";
    // A stored churn limit off the list is offered too, so the picker is never blank.
    EXPECT_EQ(LoadRampStopTexts::rampLimitOptions(LoadModeChoice::churn, 777, 10),
              (Limits{100, 250, 500, 777, 1000, 2000, 3000, 5000}));
}

TEST(LoadRampStopTexts, ItemsReadAsThePickersShowThem) {
    EXPECT_EQ(LoadRampStopTexts::stepItem(1000), "+1.000");
    std::vector<std::string> intervals;
    for (const std::int64_t s : LoadSettings::rampIntervalOptions)
        intervals.push_back(LoadRampStopTexts::intervalItem(s));
    EXPECT_EQ(intervals,
              (std::vector<std::string>{"5,0 s", "10 s", "15 s", "30 s", "1 min 00 s", "2 min 00 s", "5 min 00 s"}));
    EXPECT_EQ(LoadRampStopTexts::limitItem(LoadModeChoice::concurrent, 5000), "5.000 conexões");
    EXPECT_EQ(LoadRampStopTexts::limitItem(LoadModeChoice::churn, 5000), "5.000 conexões/s");
    EXPECT_EQ(LoadRampStopTexts::failureItem(0.5), "0,5%");
    EXPECT_EQ(LoadRampStopTexts::failureItem(25), "25%");
    EXPECT_EQ(LoadRampStopTexts::latencyItem(50), "+50 ms");
    EXPECT_EQ(LoadRampStopTexts::durationItem(0), "24 h (máximo)");
    EXPECT_EQ(LoadRampStopTexts::durationItem(120), "2 h");

    EXPECT_EQ(LoadRampStopTexts::holdButton(false), "Segurar aqui");
    EXPECT_EQ(LoadRampStopTexts::holdSymbol(true), "play.fill");
    EXPECT_EQ(LoadRampStopTexts::holdStatus(true), "segurando (sustentação)");
    EXPECT_EQ(LoadRampStopTexts::holdStatus(false), "subindo");
    EXPECT_FALSE(LoadRampStopTexts::showsHoldRow(true, false));
    EXPECT_TRUE(LoadRampStopTexts::showsHoldRow(true, true));
}

TEST(LoadRampStopTexts, AHugeTimeLimitStaysInRange) {
    LoadSettings settings;
    settings.maxMinutes = INT64_MAX;
    EXPECT_EQ(settings.maxSeconds(), INT64_MAX / 60 * 60);
    settings.maxMinutes = 0;
    EXPECT_EQ(settings.maxSeconds(), 86400);
}

}  // namespace
}  // namespace kestrava
