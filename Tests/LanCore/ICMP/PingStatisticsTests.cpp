#include "LanCore/ICMP/PingStatistics.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unordered_set>

namespace kestrava {
namespace {

using Samples = std::vector<std::optional<double>>;
constexpr auto none = std::nullopt;

struct Case {
    const char* name;
    Samples samples;
    int sent, received;
    double lossPercent;
    std::optional<double> min, avg, max, median, stddev, jitter;
};

class PingStatisticsTable : public ::testing::TestWithParam<Case> {};

TEST_P(PingStatisticsTable, Figures) {
    const Case& c = GetParam();
    const PingStatistics s(c.samples);
    EXPECT_EQ(s.sent, c.sent);
    EXPECT_EQ(s.received, c.received);
    EXPECT_EQ(s.lost(), c.sent - c.received);
    EXPECT_DOUBLE_EQ(s.lossPercent(), c.lossPercent);
    auto same = [](const std::optional<double>& got, const std::optional<double>& want, const char* what) {
        ASSERT_EQ(got.has_value(), want.has_value()) << what;
        if (want) {
            EXPECT_DOUBLE_EQ(*got, *want) << what;
        }
    };
    same(s.minMs, c.min, "min");
    same(s.avgMs, c.avg, "avg");
    same(s.maxMs, c.max, "max");
    same(s.medianMs, c.median, "median");
    same(s.stddevMs, c.stddev, "stddev");
    same(s.jitterMs, c.jitter, "jitter");
}

INSTANTIATE_TEST_SUITE_P(
    Series, PingStatisticsTable,
    ::testing::Values(
        Case{"empty", {}, 0, 0, 0, none, none, none, none, none, none},
        Case{"allLost", {none, none}, 2, 0, 100, none, none, none, none, none, none},
        Case{"single", {5.0}, 1, 1, 0, 5.0, 5.0, 5.0, 5.0, 0.0, 0.0},
        Case{"gapJoinsNeighbours", {1.0, none, 3.0, 2.0}, 4, 3, 25, 1.0, 2.0, 3.0, 2.0, 1.0, 1.5},
        Case{"evenMedianUnsortedJitter", {4.0, 1.0, 3.0, 2.0}, 4, 4, 0, 1.0, 2.5, 4.0, 2.5, 1.2909944487358056, 2.0},
        Case{"oneOfThreeLost", {none, 10.0, 20.0}, 3, 2, 100.0 / 3.0, 10.0, 15.0, 20.0, 15.0, 7.0710678118654755, 10.0},
        Case{"negativeValuesEnterFigures", {-1.0, 1.0}, 2, 2, 0, -1.0, 0.0, 1.0, 0.0, 1.4142135623730951, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PingStatistics, EmptyMatchesEmptySeries) {
    EXPECT_EQ(PingStatistics(Samples{}), PingStatistics::empty());
    EXPECT_EQ(PingStatistics::empty().lossPercent(), 0.0);
}

TEST(PingStatistics, EncodesOnlyPresentValues) {
    EXPECT_EQ(nlohmann::json(PingStatistics::empty()), nlohmann::json::parse(R"({"sent":0,"received":0})"));
    const nlohmann::json full = PingStatistics(Samples{1.0, none, 3.0, 2.0});
    EXPECT_EQ(full, nlohmann::json::parse(
                        R"({"sent":4,"received":3,"minMs":1.0,"avgMs":2.0,"maxMs":3.0,"medianMs":2.0,
                            "stddevMs":1.0,"jitterMs":1.5})"));
    EXPECT_EQ(full.get<PingStatistics>(), PingStatistics(Samples{1.0, none, 3.0, 2.0}));
}

TEST(PingStatistics, DecodingTable) {
    struct Row {
        const char* json;
        bool ok;
    } rows[] = {
        {R"({"sent":3,"received":2,"minMs":1.5})", true},
        {R"({"sent":3,"received":2,"minMs":1,"avgMs":2,"maxMs":3,"medianMs":2,"stddevMs":1})", true},
        {R"({"sent":3})", false},
        {R"({"received":3})", false},
        {R"({"sent":"3","received":2})", false},
        {R"({"sent":3,"received":2.5})", false},
        {R"({"sent":3,"received":2,"avgMs":"fast"})", false},
        {R"([])", false},
        // Null optional values read as absent; whole floats as counts, as the record readers take them.
        {R"({"sent":3,"received":2,"minMs":1.5,"avgMs":null,"jitterMs":null})", true},
        {R"({"sent":3.0,"received":2})", true},
        {R"({"sent":null,"received":2})", false},
        // Counts beyond an int, or below 0, are refused rather than wrapped.
        {R"({"sent":3000000000,"received":2})", false},
        {R"({"sent":3,"received":4294967298})", false},
        {R"({"sent":18446744073709551615,"received":2})", false},
        {R"({"sent":-1,"received":0})", false},
        {R"({"sent":2147483647,"received":2147483647})", true},
    };
    for (const auto& r : rows) {
        const auto j = nlohmann::json::parse(r.json);
        if (r.ok) {
            PingStatistics s;
            EXPECT_NO_THROW(s = j.get<PingStatistics>()) << r.json;
            EXPECT_FALSE(s.jitterMs.has_value()) << r.json;
        } else {
            EXPECT_THROW(j.get<PingStatistics>(), nlohmann::json::exception) << r.json;
        }
    }
    const auto partial = nlohmann::json::parse(R"({"sent":3,"received":2,"minMs":1.5})").get<PingStatistics>();
    EXPECT_EQ(partial.minMs, 1.5);
    EXPECT_FALSE(partial.avgMs.has_value());
}

TEST(PingStatistics, HashFollowsEquality) {
    std::unordered_set<PingStatistics> set;
    set.insert(PingStatistics(Samples{1.0, 2.0}));
    set.insert(PingStatistics(Samples{1.0, 2.0}));
    set.insert(PingStatistics(Samples{2.0, 1.0}));
    EXPECT_EQ(set.size(), 1u);  // same figures: jitter and median don't depend on the direction
    set.insert(PingStatistics(Samples{1.0, none}));
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace kestrava
