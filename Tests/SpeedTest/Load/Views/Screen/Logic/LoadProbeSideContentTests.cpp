#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadProbeSideContent.hpp"

namespace kestrava {
namespace {

TEST(LoadProbeSideContent, WithNothingFromTheProbeOnlyTheHintShows) {
    const auto content = LoadProbeSideContent::make(std::nullopt, std::nullopt, 400);
    EXPECT_TRUE(content.showsHint);
    EXPECT_TRUE(content.rows.empty());
    EXPECT_FALSE(content.warning);

    const auto empty = LoadProbeSideContent::make(ProbeLoadCounters{}, std::nullopt, 400);
    EXPECT_FALSE(empty.showsHint);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_FALSE(empty.warning);
}

TEST(LoadProbeSideContent, TheDropWarningNeedsTenBelowFiveHundredElseTwoPercent) {
    struct Case {
        std::int64_t local;
        std::int64_t probe;
        bool warns;
    };
    for (const Case& c : std::vector<Case>{{400, 389, true},
                                           {400, 390, false},
                                           {1000, 979, true},
                                           {1000, 980, false},
                                           {499, 488, true},
                                           {500, 489, true},
                                           {500, 490, false},
                                           {10, 500, false},
                                           {INT64_MAX, INT64_MIN, true},
                                           {INT64_MIN, INT64_MAX, false}})
        EXPECT_EQ(LoadProbeSideContent::excess(c.local, c.probe).has_value(), c.warns) << c.local << " vs " << c.probe;
    EXPECT_EQ(LoadProbeSideContent::excess(INT64_MAX, INT64_MIN), INT64_MAX);

    ProbeLoadCounters counters;
    counters.active = 389;
    const auto content = LoadProbeSideContent::make(counters, std::nullopt, 400);
    EXPECT_EQ(content.warning,
              "O computador acha que tem 11 conexões a mais do que o Probe vê: algo no caminho pode "
              "estar descartando conexões sem avisar.");
    EXPECT_FALSE(LoadProbeSideContent::make(counters, std::nullopt, std::nullopt).warning);
}

TEST(LoadProbeSideContent, LiveCountersComeFirstAndHugeCountersSaturate) {
    ProbeLoadCounters counters;
    counters.active = 12;
    counters.accepted = UINT64_MAX;
    counters.dropped = 3;
    counters.memoryMB = 1234.4;
    counters.cpu = 50;
    ProbeLoadResult result;
    result.peakActive = 99;
    const auto content = LoadProbeSideContent::make(counters, result, 12);
    const std::vector<std::pair<std::string, std::string>> rows{{"Abertas agora", "12"},
                                                                {"Aceitas", Fmt::integer(INT64_MAX)},
                                                                {"Caíram", "3"},
                                                                {"Memória do Probe", "1.234 MB"}};
    EXPECT_EQ(content.rows, rows);
    EXPECT_EQ(Fmt::integer(INT64_MAX), "9.223.372.036.854.775.807");
}

TEST(LoadProbeSideContent, TheFinalSummaryShowsCpuWithDashes) {
    ProbeLoadResult result;
    result.peakActive = 1500;
    result.closedByClient = 1400;
    result.requests = UINT64_MAX;
    result.cpu = ProbeLoadResult::CPU{};
    auto content = LoadProbeSideContent::make(std::nullopt, result, std::nullopt);
    std::vector<std::pair<std::string, std::string>> rows{{"Pico de abertas", "1.500"},
                                                          {"Fechadas pelo computador", "1.400"},
                                                          {"Pedidos atendidos", Fmt::integer(INT64_MAX)},
                                                          {"CPU média / pico", "— / —"}};
    EXPECT_EQ(content.rows, rows);

    result.cpu = ProbeLoadResult::CPU{.avg = 37, .max = 82};
    content = LoadProbeSideContent::make(std::nullopt, result, std::nullopt);
    EXPECT_EQ(content.rows.back().second, "37% / 82%");
}

}  // namespace
}  // namespace kestrava
