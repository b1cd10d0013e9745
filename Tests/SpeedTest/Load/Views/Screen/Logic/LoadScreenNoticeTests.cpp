#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SpeedTest/Load/Views/Screen/Logic/LoadScreenNotice.hpp"

namespace kestrava {
namespace {

TEST(LoadScreenNotice, OutdatedProbeAndThroughputTexts) {
    const auto old = LoadScreenNotice::outdatedProbe("Sala <b>&</b>", std::nullopt);
    EXPECT_EQ(old.kind, NoticeKind::warning);
    EXPECT_EQ(old.title, "Atualize o Kestrava Probe de Sala <b>&</b>");
    EXPECT_EQ(old.message,
              "Ele está na versão 1.0.0, que ainda não tem o Bombardeio. Os testes da Rede local "
              "continuam funcionando com ele.");
    EXPECT_TRUE(
        LoadScreenNotice::outdatedProbe("x", std::string("2.1.0")).message.starts_with("Ele está na versão 2.1.0, "));
    EXPECT_EQ(LoadScreenNotice::throughputDropped("↓ caiu 40%").message,
              "↓ caiu 40%. A rede não está conseguindo manter a velocidade medida no começo enquanto as conexões "
              "sobem.");
}

TEST(LoadScreenNotice, CapacityNoticeNeedsASampleBelowTheTargetAndALowerLimit) {
    EXPECT_FALSE(LoadScreenNotice::aboveCapacity(false, 100, 20000, 15000));
    EXPECT_FALSE(LoadScreenNotice::aboveCapacity(true, 20000, 20000, 15000));
    EXPECT_FALSE(LoadScreenNotice::aboveCapacity(true, 100, 15000, 15000));
    const auto notice = LoadScreenNotice::aboveCapacity(true, 14000, 20000, 15000);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, NoticeKind::info);
    EXPECT_EQ(notice->message, "Este computador e o Probe aguentam até 15.000 conexões com o mesmo destino.");
}

TEST(LoadScreenNotice, StartIssueIsShownOnlyWhenNothingElseExplainsIt) {
    const std::optional<std::string> issue = "O Probe está fora da rede local.";
    EXPECT_FALSE(LoadScreenNotice::startBlocked(std::nullopt, false));
    EXPECT_FALSE(LoadScreenNotice::startBlocked(issue, true));
    const auto notice = LoadScreenNotice::startBlocked(issue, false);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, NoticeKind::info);
    EXPECT_EQ(notice->title, *issue);
}

TEST(LoadScreenNotice, LayoutAndDiscoveryPauses) {
    EXPECT_TRUE(LoadScreenNotice::sideBySide(900));
    EXPECT_FALSE(LoadScreenNotice::sideBySide(899.9));
    EXPECT_EQ(LoadScreenNotice::discoveryPause(true, false), std::chrono::seconds(5));
    EXPECT_EQ(LoadScreenNotice::discoveryPause(false, true), std::chrono::seconds(5));
    EXPECT_EQ(LoadScreenNotice::discoveryPause(false, false), std::chrono::seconds(15));
}

}  // namespace
}  // namespace kestrava
