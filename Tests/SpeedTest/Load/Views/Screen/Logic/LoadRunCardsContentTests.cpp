#include <gtest/gtest.h>

#include <vector>

#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadRunCardsContent.hpp"

namespace kestrava {
namespace {

TEST(LoadRunCardsContent, FailureRowsMarkLocalLimitsAndGroupCounts) {
    EXPECT_TRUE(LoadRunCardsContent::failureRows({}).empty());

    load::LoadFailureCounts failures;
    failures.localPorts = 12345;
    failures.localDescriptors = 7;
    failures.reset = 7;
    failures.refused = UINT64_MAX;
    const auto rows = LoadRunCardsContent::failureRows(failures);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0].title, title(LoadFailureKind::refused));
    EXPECT_EQ(rows[0].count, "9.223.372.036.854.775.807");
    EXPECT_EQ(rows[0].symbol, "network.slash");
    EXPECT_EQ(rows[1].count, "12.345");
    EXPECT_TRUE(rows[1].local);
    EXPECT_EQ(rows[1].symbol, "laptopcomputer");
    EXPECT_EQ(rows[1].meaning, meaning(LoadFailureKind::localPorts));
    // Equal counts keep the order the breakdown gives them.
    const auto order = breakdown(failures);
    EXPECT_EQ(rows[2].title, title(order[2].first));
    EXPECT_EQ(rows[3].title, title(order[3].first));
}

TEST(LoadRunCardsContent, EventsRunNewestFirstWithTheirRunClock) {
    EXPECT_TRUE(LoadRunCardsContent::eventRows({}).empty());
    const std::vector<LoadEvent> events{LoadEvent(1, LoadEvent::Kind::step, "Nível 100"),
                                        LoadEvent(3725.4, LoadEvent::Kind::breach, "Ponto de ruptura & <b>x</b>")};
    const auto rows = LoadRunCardsContent::eventRows(events);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].clock, "1:02:05");
    EXPECT_EQ(rows[0].text, "Ponto de ruptura & <b>x</b>");
    EXPECT_EQ(rows[0].symbol, "bolt.trianglebadge.exclamationmark.fill");
    EXPECT_EQ(rows[0].id, events[1].id);
    EXPECT_EQ(rows[1].symbol, "arrow.up.right");
    EXPECT_EQ(LoadRunCardsContent::eventSymbol(LoadEvent::Kind::info), "info.circle");
    EXPECT_EQ(LoadRunCardsContent::eventSymbol(LoadEvent::Kind::stable), "checkmark.seal.fill");
    EXPECT_EQ(LoadRunCardsContent::eventSymbol(LoadEvent::Kind::warning), "exclamationmark.triangle.fill");
}

}  // namespace
}  // namespace kestrava
