#include "DesignSystem/Logic/GaugeScale.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kestrava;

namespace {
const std::vector<double> defaults{0, 10, 50, 100, 250, 500, 1000};
const std::vector<double> upTo2500{0, 10, 50, 100, 500, 1000, 2500};
const std::vector<double> upTo10000{0, 10, 100, 500, 1000, 2500, 5000, 10000};
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(GaugeScale, ScaleFromLinkSpeed) {
    struct Row {
        std::optional<double> link;
        const std::vector<double>* stops;
    };
    const Row rows[] = {{std::nullopt, &defaults}, {0, &defaults},    {1000, &defaults},
                        {1000.5, &upTo2500},       {5000, &upTo2500}, {5001, &upTo10000},
                        {notANumber, &defaults},   {-3, &defaults},   {40000, &upTo10000}};
    for (const auto& r : rows)
        EXPECT_EQ(GaugeScale::stops(r.link), *r.stops) << (r.link ? std::to_string(*r.link) : "none");
    EXPECT_EQ(GaugeScale::defaultStops(), defaults);
}

TEST(GaugeScale, FractionTable) {
    struct Row {
        std::vector<double> stops;
        double x;
        double fraction;
    };
    const Row rows[] = {
        {defaults, 0, 0},
        {defaults, -5, 0},
        {defaults, notANumber, 0},
        {defaults, 75, 2.5 / 6},
        {defaults, 100, 0.5},
        {defaults, 10, 1.0 / 6},
        {defaults, 1000, 1},
        {defaults, 1200, 1},
        {defaults, std::numeric_limits<double>::infinity(), 1},
        {{}, 50, 0},
        {{100}, 5, 1},
        {{10, 20}, 5, -0.5},
        {{0, 0, 10}, 5, 0.75},  // a zero-width interval adds no position of its own
    };
    for (const auto& r : rows) EXPECT_NEAR(GaugeScale::fraction(r.stops, r.x), r.fraction, 1e-12) << r.x;
}

TEST(GaugeScale, ArcEndAndItsDot) {
    EXPECT_NEAR(GaugeScale::arcEndAngle(2.5 / 6), 140 + 260 * 2.5 / 6, 1e-9);
    EXPECT_NEAR(GaugeScale::arcEndAngle(2.5 / 6), 248.33, 0.01);
    EXPECT_DOUBLE_EQ(GaugeScale::drawnFraction(0), 0.0005);
    EXPECT_DOUBLE_EQ(GaugeScale::drawnFraction(-0.5), 0.0005);
    EXPECT_DOUBLE_EQ(GaugeScale::drawnFraction(notANumber), 0.0005);
    EXPECT_DOUBLE_EQ(GaugeScale::drawnFraction(1.7), 1);
    EXPECT_DOUBLE_EQ(GaugeScale::arcEndAngle(1), 400);
}

TEST(GaugeScale, LabelTexts) {
    struct Row {
        double stop;
        const char* text;
    };
    const Row rows[] = {{0, "0"},       {10, "10"},   {250, "250"},   {999, "999"},    {1000, "1G"},
                        {2500, "2,5G"}, {5000, "5G"}, {10000, "10G"}, {1500.5, "1,5G"}};
    for (const auto& r : rows) EXPECT_EQ(GaugeScale::labelText(r.stop), r.text) << r.stop;
}

TEST(GaugeScale, FaceOfSeventyFive) {
    auto face = SpeedGaugeFace::compute(75, defaults, "Download");
    EXPECT_NEAR(face.fraction, 0.416667, 1e-6);
    EXPECT_EQ(face.value, "75,0");
    EXPECT_EQ(face.unit, "Mbps");
    EXPECT_EQ(face.accessibilityLabel, "Download: 75,0 Mbps");
    ASSERT_EQ(face.labels.size(), 7u);
    const bool reached[] = {true, true, true, false, false, false, false};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(face.labels[i].reached, reached[i]) << i;
        EXPECT_NEAR(face.labels[i].angle, 140 + 260.0 * i / 6, 1e-9);
    }
    EXPECT_EQ(face.labels.front().text, "0");
    EXPECT_EQ(face.labels.back().text, "1G");
    EXPECT_DOUBLE_EQ(face.labels.back().angle, 400);
}

TEST(GaugeScale, FaceEdges) {
    auto atStop = SpeedGaugeFace::compute(100, defaults, "D");
    EXPECT_DOUBLE_EQ(atStop.fraction, 0.5);
    EXPECT_TRUE(atStop.labels[3].reached);
    EXPECT_FALSE(atStop.labels[4].reached);

    auto over = SpeedGaugeFace::compute(1200, defaults, "D");
    EXPECT_EQ(over.fraction, 1);
    for (const auto& l : over.labels) EXPECT_TRUE(l.reached);

    for (double x : {0.0, -1.0, notANumber}) {
        auto zero = SpeedGaugeFace::compute(x, defaults, "D");
        EXPECT_EQ(zero.fraction, 0);
        EXPECT_DOUBLE_EQ(zero.arcEndAngle, 140 + 260 * 0.0005);
        for (const auto& l : zero.labels) EXPECT_FALSE(l.reached);
    }

    auto empty = SpeedGaugeFace::compute(50, {}, "D");
    EXPECT_EQ(empty.fraction, 0);
    EXPECT_TRUE(empty.labels.empty());

    auto single = SpeedGaugeFace::compute(3, {100}, "D");
    EXPECT_EQ(single.fraction, 1);
    ASSERT_EQ(single.labels.size(), 1u);
    EXPECT_DOUBLE_EQ(single.labels[0].angle, 140);

    auto below = SpeedGaugeFace::compute(5, {10, 20}, "D");
    EXPECT_DOUBLE_EQ(below.fraction, -0.5);
    for (const auto& l : below.labels) EXPECT_FALSE(l.reached);
}

TEST(GaugeLayout, ScalesWithTheDiameter) {
    auto large = GaugeLayout::forDiameter(400);
    EXPECT_DOUBLE_EQ(large.lineWidth, 26);
    EXPECT_NEAR(large.labelRadius, 140.2, 1e-9);
    EXPECT_NEAR(large.labelFont, 11.917, 1e-3);
    EXPECT_DOUBLE_EQ(large.numberFont, 80);
    EXPECT_NEAR(large.titleFont, 20.8, 1e-9);
    EXPECT_NEAR(large.unitFont, 22, 1e-9);
    EXPECT_NEAR(large.captionFont, 16.8, 1e-9);
    EXPECT_NEAR(large.arcRadius, 186, 1e-9);

    auto small = GaugeLayout::forDiameter(120);
    EXPECT_DOUBLE_EQ(small.lineWidth, 10);
    EXPECT_DOUBLE_EQ(small.labelRadius, 37);
    EXPECT_DOUBLE_EQ(small.labelFont, 9);
    EXPECT_DOUBLE_EQ(small.numberFont, 24);
    // Small dials have metrics of their own.
    EXPECT_TRUE(small.compact);
    EXPECT_FALSE(large.compact);
    EXPECT_DOUBLE_EQ(small.titleFont, 10);
    EXPECT_DOUBLE_EQ(small.unitFont, 10);
    EXPECT_DOUBLE_EQ(small.captionFont, 11);

    EXPECT_DOUBLE_EQ(GaugeLayout::forSize(500, 300).diameter, 336);  // 1.12 × h
    EXPECT_DOUBLE_EQ(GaugeLayout::forSize(300, 500).diameter, 300);
}
