#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartAxes.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartPresenters.hpp"

namespace kestrava {
namespace {

using P = LoadChartPresenters;

LoadSample at(double t) {
    LoadSample s;
    s.t = t;
    return s;
}

std::vector<LoadSample> latencies(const std::vector<double>& p95s) {
    std::vector<LoadSample> out;
    for (std::size_t i = 0; i < p95s.size(); ++i) {
        auto s = at(static_cast<double>(i));
        s.echoP95Ms = p95s[i];
        out.push_back(s);
    }
    return out;
}

// A live chart spans at least 30 s; a finished run's frames the seconds it
// holds, so six seconds of calibration are not drawn in a 30 s frame.
TEST(LoadChartAxesTest, TimeDomainAndLabels) {
    using F = LoadChartFrame;
    struct Case {
        std::vector<LoadSample> samples;
        LoadChartFrame frame;
        std::pair<double, double> domain;
    };
    for (const auto& c : std::vector<Case>{{{}, F::live, {0, 30}},
                                           {{}, F::finished, {0, 30}},
                                           {{at(100), at(110)}, F::live, {100, 130}},
                                           {{at(100), at(110)}, F::finished, {100, 110}},
                                           {{at(100), at(400)}, F::live, {100, 400}},
                                           {{at(100), at(400)}, F::finished, {100, 400}},
                                           {{at(100)}, F::finished, {100, 101}}})
        EXPECT_EQ(LoadChartAxes::timeDomain(c.samples, c.frame), c.domain)
            << c.samples.size() << " samples, " << (c.frame == F::live ? "live" : "finished");
    std::vector<LoadSample> calibration;
    for (int t = 0; t < 6; ++t) calibration.push_back(at(t));
    for (const auto& m : {P::throughput(calibration, 900, std::nullopt), P::latency(calibration, std::nullopt),
                          P::connections(calibration, LoadModeChoice::concurrent, {}), P::failures(calibration)}) {
        EXPECT_EQ(m.xUpper, 5) << m.accessibleName;
        EXPECT_LE(m.xTicks.back().value, 5) << m.accessibleName;
    }
    EXPECT_EQ(P::throughput(calibration, 900, std::nullopt, F::live).xUpper, 30);
    EXPECT_EQ(LoadChartAxes::msLabel(0.42), "0,42");
    EXPECT_EQ(LoadChartAxes::msLabel(3.4), "3,4");
    EXPECT_EQ(LoadChartAxes::msLabel(0), "0");
    EXPECT_EQ(LoadChartAxes::integerLabel(12345.9), "12.345");
    EXPECT_EQ(LoadChartAxes::integerLabel(std::nan("")), "");
    auto m = P::connections({}, LoadModeChoice::concurrent, {});
    EXPECT_EQ(m.xLower, 0);
    EXPECT_EQ(m.xUpper, 30);
    EXPECT_EQ(m.overlay, "Aparece quando o Bombardeio começar.");
    EXPECT_EQ(m.xTicks.front().label, "0:00");
}

TEST(LoadChartAxesTest, LongSeriesKeepEachColumnsExtremes) {
    std::vector<LoadChartModel::Point> points;
    for (int i = 0; i < 7201; ++i) points.push_back({static_cast<double>(i), i == 3000 ? 500.0 : i % 7});
    const auto thin = LoadChartAxes::thin(points, 0, 7200, 600);
    EXPECT_LE(thin.size(), 1202u);
    EXPECT_TRUE(std::any_of(thin.begin(), thin.end(), [](const auto& p) { return p.y == 500; }));
    EXPECT_TRUE(std::is_sorted(thin.begin(), thin.end(), [](const auto& a, const auto& b) { return a.x < b.x; }));
    EXPECT_EQ(LoadChartAxes::thin(points, 0, 7200, 4000).size(), points.size()) << "short enough: unchanged";
}

TEST(LoadLatencyChartTest, ScaleTop) {
    std::vector<double> values(99, 2.0);
    values.push_back(200);
    EXPECT_NEAR(P::latencyTop(latencies(values), std::nullopt), 6.9, 1e-9);
    std::vector<double> upTo20;
    for (int i = 1; i <= 20; ++i) upTo20.push_back(i);
    EXPECT_NEAR(P::latencyTop(latencies(upTo20), std::nullopt), 23, 1e-9);
    EXPECT_NEAR(P::latencyTop(latencies(upTo20), 40), 44, 1e-9);
    EXPECT_NEAR(P::latencyTop(latencies(upTo20), 50), 23, 1e-9);
    EXPECT_TRUE(P::latency(latencies(upTo20), 50).rules.empty()) << "no rule at 50";
    const auto with40 = P::latency(latencies(upTo20), 40);
    ASSERT_EQ(with40.rules.size(), 1u);
    EXPECT_EQ(with40.rules[0].annotation, "limite 40 ms");
    EXPECT_EQ(P::latencyTop({}, 12), 10);
    EXPECT_EQ(P::latencyTop(latencies({0, 0}), std::nullopt), 10);
    EXPECT_EQ(P::latency({}, 10).rules.size(), 1u);
    EXPECT_TRUE(P::latency({}, 11).rules.empty());
    // A NaN is left out rather than breaking the percentile's sort.
    upTo20.push_back(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR(P::latencyTop(latencies(upTo20), std::nullopt), 23, 1e-9);
    EXPECT_EQ(P::latency({}, std::nullopt).accessibleName, "Gráfico da latência ao longo do teste");
}

TEST(LoadLatencyChartTest, GapsAndBands) {
    auto a = at(0), b = at(1), c = at(2);
    a.echoMs = 1;
    a.echoP95Ms = 3;
    b.echoMs = 2;
    c.echoP95Ms = 4;
    const auto m = P::latency({a, b, c}, std::nullopt);
    EXPECT_EQ(m.areas[0].upper.size(), 1u);
    EXPECT_EQ(m.lines[0].points.size(), 2u);
}

TEST(LoadConnectionsChartTest, SeriesAndRules) {
    std::vector<LoadSample> samples;
    for (int i = 0; i < 4; ++i) {
        auto s = at(10 + i);
        s.active = 100 * i;
        s.attempts = 7;
        s.level = i < 2 ? 100 : 300;
        if (i != 2) s.probeActive = 90 * i;
        samples.push_back(s);
    }
    const std::vector<LoadEvent> marks{LoadEvent(5, LoadEvent::Kind::stable, "antes"),
                                       LoadEvent(11, LoadEvent::Kind::stable, "estável"),
                                       LoadEvent(12, LoadEvent::Kind::breach, "ruptura")};
    auto m = P::connections(samples, LoadModeChoice::concurrent, marks);
    ASSERT_EQ(m.lines.size(), 3u);
    EXPECT_TRUE(m.lines[1].step);
    EXPECT_EQ(m.lines[2].points.size(), 3u) << "a sample without the probe's count adds no point";
    ASSERT_EQ(m.rules.size(), 2u) << "an event before the first sample is not drawn";
    EXPECT_EQ(m.rules[1].ink.color, QualityStyle::color(Quality::critical));
    EXPECT_TRUE(m.rules[1].dashes.empty());
    EXPECT_FALSE(m.rules[0].dashes.empty());
    EXPECT_EQ(m.accessibleName, "Gráfico das conexões ao longo do teste");
    m = P::connections(samples, LoadModeChoice::churn, marks);
    EXPECT_EQ(m.lines.size(), 2u) << "no probe line in churn";
    EXPECT_EQ(m.lines[0].points[3].y, 7);
    EXPECT_TRUE(P::connections({}, LoadModeChoice::concurrent, marks).rules.empty());
}

TEST(LoadFailuresChartTest, StackedBarsAndOverlay) {
    auto a = at(0), b = at(1);
    a.failures.refused = 3;
    a.failures.localPorts = 9;
    a.failures.reset = 2;
    auto m = P::failures({a, b});
    ASSERT_EQ(m.bars.size(), 4u);
    EXPECT_EQ(m.bars[0].to, 3);
    EXPECT_EQ(m.bars[1].from, 3);
    EXPECT_EQ(m.bars[1].to, 5);
    EXPECT_FALSE(m.overlay);
    b = at(1);
    EXPECT_EQ(P::failures({b}).overlay, "Nenhuma falha");
    b.failures.other = 4;
    EXPECT_FALSE(P::failures({b}).overlay) << "local or other failures only: no label";
    EXPECT_EQ(P::failures({}).overlay, "Aparece quando o Bombardeio começar.");
}

TEST(LoadThroughputChartTest, PeakRules) {
    auto s = at(0);
    s.rxMbps = 90;
    s.txMbps = 40;
    auto m = P::throughput({s}, 94.3, 0);
    ASSERT_EQ(m.rules.size(), 1u);
    EXPECT_EQ(m.rules[0].annotation, "pico ↓ 94,3 Mbps");
    EXPECT_GE(m.yUpper, 94.3);
    EXPECT_EQ(P::throughput({s}, std::nullopt, 20).rules[0].annotation, "pico ↑ 20,0 Mbps");
}

// Each axis names its unit once and its labels are written in it; a long
// run's clock ticks at whole minutes.
TEST(LoadChartAxesTest, UnitsAgreeWithTheLabelsAndLongRunsTickAtRoundTimes) {
    struct Case {
        double mbps;
        std::string unit;
        std::string top;
    };
    for (const auto& c :
         std::vector<Case>{{1500, "Gbps", "1,5"}, {2000, "Gbps", "2"}, {90, "Mbps", "100"}, {0.4, "kbps", "400"}}) {
        auto s = at(0);
        s.rxMbps = c.mbps;
        const auto m = P::throughput({s}, std::nullopt, std::nullopt);
        EXPECT_EQ(m.yUnit, c.unit) << c.mbps;
        ASSERT_FALSE(m.yTicks.empty());
        EXPECT_EQ(m.yTicks.back().label, c.top) << c.mbps;
        for (const auto& t : m.yTicks) EXPECT_EQ(t.label.find_first_of("kGM"), std::string::npos) << t.label;
    }
    EXPECT_EQ(P::latency(latencies({1, 2, 3}), std::nullopt).yUnit, "ms");

    std::vector<LoadSample> run;
    for (int t = 0; t <= 700; t += 10) run.push_back(at(t));
    const auto m = P::connections(run, LoadModeChoice::concurrent, {});
    ASSERT_GE(m.xTicks.size(), 3u);
    for (const auto& t : m.xTicks) EXPECT_EQ(std::fmod(t.value, 60), 0) << t.label;
}

LoadPath pathOf(int steps) {
    LoadPath p;
    for (int i = 0; i < steps; ++i) {
        LoadPath::Level l;
        l.index = i;
        l.stats.level = 100 * (i + 1);
        l.health = 100;
        l.status = LoadPath::Level::Status::ok;
        p.levels.push_back(l);
    }
    return p;
}

TEST(LoadPathChartTest, BarsLabelsAndText) {
    EXPECT_EQ(P::shortLevel(500), "500");
    EXPECT_EQ(P::shortLevel(999), "999");
    EXPECT_EQ(P::shortLevel(1000), "1 mil");
    EXPECT_EQ(P::shortLevel(1500), "1,5 mil");
    EXPECT_EQ(P::shortLevel(10000), "10 mil");
    EXPECT_EQ(P::shortLevel(1'000'000), "1000 mil");

    auto empty = P::path(LoadPath{});
    EXPECT_EQ(empty.accessibleName, "Saúde por degrau: ");
    EXPECT_EQ(empty.rules.size(), 1u);
    EXPECT_EQ(empty.yUpper, 112);
    EXPECT_EQ(empty.yTicks.size(), 5u);

    auto p = pathOf(3);
    p.levels[0].stats.level = 100;
    p.levels[1].stats.level = 200;
    p.levels[1].health = 87;
    p.levels[1].status = LoadPath::Level::Status::oscillation;
    p.levels[2].stats.level = 400;
    p.levels[2].health.reset();
    p.clearUpTo = 100;
    auto m = P::path(p);
    EXPECT_EQ(m.accessibleName, "Saúde por degrau: 100, 100%; 200, 87%; 400, sem dados");
    EXPECT_TRUE(m.bars[0].bold);
    EXPECT_FALSE(m.bars[1].bold);
    EXPECT_TRUE(m.bars[1].secondaryText);
    EXPECT_EQ(m.bars[1].ink.opacity, 0.45);
    EXPECT_EQ(m.bars[2].to, 4);
    EXPECT_EQ(m.bars[2].annotation, "—");
    EXPECT_EQ(m.bars[2].ink.role, LoadChartModel::Ink::Role::secondary);
    p.levels[0].status = LoadPath::Level::Status::limited;
    EXPECT_EQ(P::path(p).bars[0].ink, LoadChartModel::Ink::secondary(0.45));

    EXPECT_EQ(P::path(pathOf(16)).xTicks.size(), 16u);
    EXPECT_TRUE(P::path(pathOf(16)).bars[15].annotation);
    EXPECT_FALSE(P::path(pathOf(17)).bars[0].annotation);
    EXPECT_EQ(P::path(pathOf(17)).xTicks.size(), 17u);
    const auto stride = P::path(pathOf(25));
    ASSERT_EQ(stride.xTicks.size(), 13u);
    EXPECT_EQ(stride.xTicks[1].value, 2);
    EXPECT_EQ(stride.xTicks.back().value, 24);
}

}  // namespace
}  // namespace kestrava
