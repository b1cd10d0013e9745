#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SpeedTest/Load/Views/Screen/Logic/LoadCount.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadLevelLogic.hpp"

namespace kestrava {
namespace {

TEST(LoadLevelLogic, SliderPositionsGiveTheRoundedBandValues) {
    struct Case {
        double position;
        double upper;
        std::int64_t level;
    };
    for (const Case& c : std::vector<Case>{{0, 15000, 0},
                                           {0.1, 15000, 2},
                                           {0.25, 15000, 10},
                                           {0.5, 15000, 120},
                                           {0.75, 15000, 1350},
                                           {0.9, 15000, 5700},
                                           {1, 15000, 15000},
                                           {0.5, 5000, 70},
                                           {0.75, 5000, 590},
                                           {0.9, 5000, 2150},
                                           {1, 4999, 4999},
                                           {0.5, 1, 0},
                                           {0.6, 1, 1},
                                           {1, 1, 1},
                                           {1, 0, 0},
                                           {-3, 15000, 0},
                                           {7, 15000, 15000}})
        EXPECT_EQ(LoadLevelLogic::valueAt(c.position, c.upper), c.level) << c.position << " of " << c.upper;
}

TEST(LoadLevelLogic, ALevelOnItsBandStepMapsBackToItself) {
    const double p = LoadLevelLogic::sliderPosition(1000, 15000);
    EXPECT_NEAR(p, 0.7185, 0.0005);
    EXPECT_EQ(LoadLevelLogic::valueAt(p, 15000), 1000);
    for (const std::int64_t level : {1, 15, 120, 1350, 5700, 15000})
        EXPECT_EQ(LoadLevelLogic::valueAt(LoadLevelLogic::sliderPosition(level, 15000), 15000), level) << level;
    EXPECT_EQ(LoadLevelLogic::sliderPosition(0, 15000), 0);
    EXPECT_EQ(LoadLevelLogic::sliderPosition(1, 1), 0);
    EXPECT_EQ(LoadLevelLogic::sliderPosition(90000, 15000), 1);
}

TEST(LoadLevelLogic, TypedEntriesKeepOnlyTheirDigits) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> value;
    };
    for (const Case& c : std::vector<Case>{{"12.000", 12000},
                                           {"25.500", 25500},
                                           {" -40 ", 40},
                                           {"1 234 conexões", 1234},
                                           {"abc", std::nullopt},
                                           {"", std::nullopt},
                                           {"9223372036854775807", INT64_MAX},
                                           {"9223372036854775808", std::nullopt},
                                           {"99999999999999999999999", std::nullopt},
                                           {"\xD9\xA3\xD9\xA0", std::nullopt},  // Arabic-Indic 30
                                           {"1\xEF\xBC\x92", std::nullopt},     // fullwidth 2
                                           {"\xFF\xFE"
                                            "7",
                                            7}})  // broken bytes dropped
        EXPECT_EQ(LoadLevelLogic::parseEntry(c.text), c.value) << c.text;
}

TEST(LoadLevelLogic, CommittingShowsTheStoredLevelAndSkipsUnusableEntries) {
    std::int64_t stored = 300;
    int calls = 0;
    const auto setLevel = [&](std::int64_t level) {
        ++calls;
        stored = std::min<std::int64_t>(level, 15000);  // the model clamps
    };
    const auto storedLevel = [&] { return stored; };

    EXPECT_EQ(LoadLevelLogic::commitText("25.500", setLevel, storedLevel), "15.000");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(LoadLevelLogic::commitText("letras", setLevel, storedLevel), "15.000");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(LoadLevelLogic::commitText("1200", setLevel, storedLevel), "1.200");
    EXPECT_EQ(stored, 1200);
}

TEST(LoadLevelLogic, StepButtonsAndScaleTexts) {
    EXPECT_EQ(LoadLevelLogic::stepLabel(1000), "+1.000");
    EXPECT_EQ(LoadLevelLogic::stepLabel(-100),
              "\xE2\x88\x92"
              "100");
    EXPECT_FALSE(LoadLevelLogic::stepEnabled(-10, 0, 15000));
    EXPECT_TRUE(LoadLevelLogic::stepEnabled(10, 0, 15000));
    EXPECT_FALSE(LoadLevelLogic::stepEnabled(10, 15000, 15000));
    EXPECT_TRUE(LoadLevelLogic::stepEnabled(-10, 15000, 15000));

    EXPECT_EQ(LoadLevelLogic::limitText(LoadModeChoice::concurrent, 8000, 8000, 15000), "8.000 (limite do Probe)");
    EXPECT_EQ(LoadLevelLogic::limitText(LoadModeChoice::concurrent, 15000, std::nullopt, 15000),
              "15.000 (limite deste computador)");
    EXPECT_EQ(LoadLevelLogic::limitText(LoadModeChoice::concurrent, 15000, 20000, 15000),
              "15.000 (limite deste computador)");
    EXPECT_EQ(LoadLevelLogic::limitText(LoadModeChoice::churn, 5000, 10, 15000), "5.000/s");

    LoadSample sample;
    sample.active = 1234;
    sample.attempts = 49.5;
    EXPECT_EQ(LoadLevelLogic::reachedText(LoadModeChoice::concurrent, sample), "abertas agora: 1.234");
    EXPECT_EQ(LoadLevelLogic::reachedText(LoadModeChoice::churn, sample), "agora: 50/s");
    EXPECT_EQ(LoadLevelLogic::title(LoadModeChoice::churn), "Ritmo");
    EXPECT_EQ(LoadLevelLogic::unit(LoadModeChoice::concurrent), "conexões");
    EXPECT_EQ(LoadLevelLogic::fieldWidth(""), 58);
    EXPECT_EQ(LoadLevelLogic::fieldWidth("12.000"), 154);
}

TEST(LoadCount, WideValuesSaturate) {
    EXPECT_EQ(LoadCount::saturated(UINT64_MAX), INT64_MAX);
    EXPECT_EQ(LoadCount::saturated(42), 42);
    EXPECT_EQ(LoadCount::rounded(2.5), 3);
    EXPECT_EQ(LoadCount::rounded(-2.5), -3);
    EXPECT_EQ(LoadCount::rounded(1e30), INT64_MAX);
    EXPECT_EQ(LoadCount::rounded(-1e30), INT64_MIN);
    EXPECT_EQ(LoadCount::rounded(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(LoadCount::sum(INT64_MAX, 1), INT64_MAX);
    EXPECT_EQ(LoadCount::sum(INT64_MIN, -1), INT64_MIN);
}

}  // namespace
}  // namespace kestrava
