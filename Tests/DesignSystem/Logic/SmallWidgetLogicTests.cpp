#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/FeatureIconMetrics.hpp"
#include "DesignSystem/Logic/NoticeKind.hpp"
#include "DesignSystem/Logic/PhaseStepState.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Logic/SignalLevel.hpp"
#include "DesignSystem/Logic/SparklineScale.hpp"

#include <gtest/gtest.h>

using namespace kestrava;

TEST(DesignTokens, Values) {
    EXPECT_EQ(DS::Space::xxs, 2);
    EXPECT_EQ(DS::Space::xs, 4);
    EXPECT_EQ(DS::Space::s, 8);
    EXPECT_EQ(DS::Space::m, 12);
    EXPECT_EQ(DS::Space::l, 16);
    EXPECT_EQ(DS::Space::xl, 24);
    EXPECT_EQ(DS::Space::xxl, 32);
    EXPECT_EQ(DS::Radius::card, 16);
    EXPECT_EQ(DS::Radius::inner, 10);
    EXPECT_EQ(DS::Radius::small, 6);
    EXPECT_EQ(DS::contentMaxWidth, 1180);
    EXPECT_EQ(DS::Metric::loss.green, DS::Metric::loss.blue);
    EXPECT_EQ(DS::Metric::download, (RgbColor{0.05, 0.62, 0.98}));
    EXPECT_EQ(DS::Metric::signal, (RgbColor{0.20, 0.78, 0.55}));
}

TEST(QualityStyle, EveryGradeHasSymbolAndColour) {
    struct Row {
        Quality q;
        const char* symbol;
        RgbColor color;
    };
    const Row rows[] = {
        {Quality::critical, "xmark.octagon.fill", {0.92, 0.26, 0.24}},
        {Quality::poor, "exclamationmark.triangle.fill", {0.96, 0.49, 0.13}},
        {Quality::fair, "exclamationmark.circle.fill", {0.95, 0.71, 0.10}},
        {Quality::good, "checkmark.circle.fill", {0.42, 0.76, 0.24}},
        {Quality::excellent, "checkmark.seal.fill", {0.16, 0.72, 0.40}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(QualityStyle::systemImage(r.q), r.symbol);
        EXPECT_EQ(QualityStyle::color(r.q), r.color);
    }
}

TEST(NoticeStyle, KindsTakeGradeColours) {
    EXPECT_EQ(NoticeStyle::systemImage(NoticeKind::info), "info.circle.fill");
    EXPECT_FALSE(NoticeStyle::fixedColor(NoticeKind::info));
    EXPECT_EQ(NoticeStyle::fixedColor(NoticeKind::warning), QualityStyle::color(Quality::fair));
    EXPECT_EQ(NoticeStyle::fixedColor(NoticeKind::error), QualityStyle::color(Quality::critical));
    EXPECT_EQ(NoticeStyle::fixedColor(NoticeKind::success), QualityStyle::color(Quality::excellent));
    EXPECT_EQ(NoticeStyle::systemImage(NoticeKind::error), "xmark.octagon.fill");
}

TEST(FeatureIconMetrics, ScaleWithSize) {
    auto m = FeatureIconMetrics::forSize(44);
    EXPECT_NEAR(m.cornerRadius, 12.32, 1e-9);
    EXPECT_NEAR(m.symbolSize, 20.24, 1e-9);
    EXPECT_NEAR(m.shadowRadius, 5.28, 1e-9);
    EXPECT_NEAR(m.shadowOffset, 2.2, 1e-9);
}

TEST(SignalLevel, FromRSSIAndClamp) {
    struct Row {
        double dBm;
        int level;
    };
    const Row rows[] = {{-30, 4}, {-50, 4}, {-50.1, 3}, {-60, 3}, {-67, 2}, {-70, 1}, {-75, 1}, {-75.1, 0}, {-99, 0}};
    for (const auto& r : rows) EXPECT_EQ(SignalLevel::fromRSSI(r.dBm), r.level) << r.dBm;
    EXPECT_EQ(SignalLevel::grade(SignalLevel::fromRSSI(-60)), Quality::good);
    EXPECT_EQ(SignalLevel::grade(0), Quality::critical);
    EXPECT_EQ(SignalLevel::clamp(7), 4);
    EXPECT_EQ(SignalLevel::clamp(-2), 0);
    EXPECT_EQ(SignalLevel::accessibilityLabel(3), "Sinal 3 de 4");
    EXPECT_EQ(SignalLevel::accessibilityLabel(9), "Sinal 4 de 4");
    EXPECT_EQ(SignalLevel::barHeight(0), 5);
    EXPECT_EQ(SignalLevel::barHeight(3), 14);
}

TEST(SparklineScale, Domains) {
    using V = std::vector<std::optional<double>>;
    struct Row {
        V values;
        bool zero;
        double xMax, yMin, yMax, base;
    };
    const Row rows[] = {
        {{}, false, 1, 0, 1.1501, 0},
        {{}, true, 1, 0, 1.1501, 0},
        {{std::nullopt, 3, 5}, false, 2, 3, 5.3001, 3},
        {{std::nullopt, 3, 5}, true, 2, 0, 5.7501, 0},
        {{5}, false, 1, 5, 5.0001, 5},
        {{0, 0}, false, 1, 0, 0.001 + 0.15 * 0.001 + 0.0001, 0},
        {{std::nullopt, std::nullopt}, false, 1, 0, 1.1501, 0},
        {{-4, 2, 8, 1}, false, 3, -4, 8 + 0.15 * 12 + 0.0001, -4},
    };
    for (const auto& r : rows) {
        auto s = SparklineScale::compute(r.values, r.zero);
        EXPECT_DOUBLE_EQ(s.xMin, 0);
        EXPECT_DOUBLE_EQ(s.xMax, r.xMax);
        EXPECT_NEAR(s.yMin, r.yMin, 1e-12);
        EXPECT_NEAR(s.yMax, r.yMax, 1e-12);
        EXPECT_NEAR(s.areaBase, r.base, 1e-12);
    }
}

TEST(PhaseStepState, CurrentAndDone) {
    std::set<std::string> done{"a"};
    auto none = PhaseStepState::of("b", std::nullopt, {});
    EXPECT_FALSE(none.current);
    EXPECT_FALSE(none.done);
    EXPECT_EQ(none.symbol("timer"), "timer");
    EXPECT_FALSE(none.symbolInTint());
    EXPECT_FALSE(none.filled());

    auto current = PhaseStepState::of("b", std::string("b"), done);
    EXPECT_TRUE(current.pulses());
    EXPECT_TRUE(current.titleEmphasised());
    EXPECT_EQ(current.symbol("timer"), "timer");

    auto both = PhaseStepState::of("a", std::string("a"), done);
    EXPECT_EQ(both.symbol("timer"), "checkmark.circle.fill");
    EXPECT_TRUE(both.pulses());
    EXPECT_TRUE(both.titleEmphasised());

    auto finished = PhaseStepState::of("a", std::string("b"), done);
    EXPECT_EQ(finished.symbol("timer"), "checkmark.circle.fill");
    EXPECT_TRUE(finished.symbolInTint());
    EXPECT_FALSE(finished.filled());
}
