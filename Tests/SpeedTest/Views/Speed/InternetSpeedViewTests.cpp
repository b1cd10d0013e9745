#include "SpeedTest/Views/Speed/InternetSpeedView.hpp"

#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Engine/Internet/FakeFastService.hpp"
#include "SpeedTest/Engine/Internet/FastServerDirectory.hpp"
#include "SpeedTest/HTTP/TestTLS.hpp"
#include "SpeedTest/Model/Internet/InternetSpeedModel.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Views/Speed/BufferbloatCard.hpp"
#include "SpeedTest/Views/Speed/ComparisonRow.hpp"
#include "SpeedTest/Views/Speed/InternetDetailsCard.hpp"
#include "SpeedTest/Views/Speed/InternetScreen.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedMetricTiles.hpp"
#include "SpeedTest/Views/Speed/MethodNote.hpp"
#include "SpeedTest/Views/Speed/SpeedFixtures.hpp"
#include "SpeedTest/Views/Speed/SpeedHeroCard.hpp"
#include "SpeedTest/Views/Speed/SpeedMetricsGrid.hpp"
#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"
#include "SpeedTest/Views/Speed/SpeedSummaryCard.hpp"
#include "SpeedTest/Views/Speed/ViewSupport.hpp"
#include "Support/TempFolder.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <net/if.h>

namespace kestrava::test {
namespace {

namespace fx = testing::speed;

TEST(InternetSpeedView, BeforeRunningAndFinished) {
    testing::FakeFastService service;
    Screen s(service.settings());
    EXPECT_TRUE(s.view->startButton()->isEnabled());
    EXPECT_EQ(s.view->idleCaption(), "pronto para testar");
    ASSERT_TRUE(s.view->placeholder());
    EXPECT_GE(s.view->placeholder()->minimumHeight(), 160);
    EXPECT_FALSE(s.view->summary());
    EXPECT_TRUE(s.noticeTitles().empty());
    EXPECT_FALSE(s.view->methodNote()->isExpanded());
    s.shoot("internet-before");

    s.view->startButton()->click();
    ASSERT_TRUE(s.spinUntil([&] {
        return s.model->live().phase == SpeedPhase::download && !s.model->live().points.empty();
    })) << s.model->errorMessage().value_or("-");
    EXPECT_EQ(s.view->startButton()->text(), "Parar");
    EXPECT_FALSE(s.view->placeholder());
    EXPECT_FALSE(s.view->summary());
    EXPECT_EQ(s.view->hero()->chartTitle()->text(), "Vazão ao vivo");
    EXPECT_TRUE(s.view->grid()->tiles()[0]->isVisibleTo(s.view.get()));
    EXPECT_TRUE(s.view->grid()->contents()[0].isActive);
    EXPECT_EQ(s.view->grid()->contents()[0].quality, std::nullopt);
    s.shoot("internet-running");

    ASSERT_TRUE(s.spinUntil([&] { return !s.model->isRunning(); }));
    ASSERT_TRUE(s.model->lastResult()) << s.model->errorMessage().value_or("");
    ASSERT_TRUE(s.view->summary());
    EXPECT_EQ(s.view->summary()->titleLabel()->text(), "Resultado");
    EXPECT_TRUE(s.view->summary()->summary()->text().startsWith("Sua internet entrega "));
    EXPECT_TRUE(s.view->bufferbloat());
    ASSERT_TRUE(s.view->details());
    EXPECT_EQ(s.view->grid()->contents()[0].value,
              SpeedMetricTiles::tiles(SpeedFigures(*s.model->lastResult()))[0].value);
    EXPECT_TRUE(s.view->hero()->footer()->text().startsWith("Dados usados: "));
    EXPECT_EQ(s.view->startButton()->text(), "Iniciar teste");
    // One notice per warning the test recorded, in order.
    EXPECT_EQ(s.noticeTitles().size(), s.model->live().warnings.size());
    s.shoot("internet-finished");
}

TEST(InternetSpeedView, OneAttentionNoticePerWarningAndTheUploadFailure) {
    testing::FakeFastService::Modes modes;
    modes.failUploads = true;
    testing::FakeFastService service(modes);
    // One connection and phases of 3 s at least: the refused uploads end the
    // upload phase long before its stop rule could.
    auto configuration = shortened();
    configuration.maxConnections = 1;
    configuration.stopper = StableDeltaStopper{3, 5, 50, 3};
    Screen s(service.settings(), {}, configuration);
    s.view->startTest();
    ASSERT_TRUE(s.spinUntil([&] { return !s.model->isRunning(); }));
    ASSERT_FALSE(s.model->live().warnings.empty())
        << s.model->errorMessage().value_or("no error") << " cancelled " << s.model->wasCancelled();
    const auto titles = s.noticeTitles();
    EXPECT_EQ(titles.size(), s.model->live().warnings.size());
    for (const auto& t : titles) EXPECT_EQ(t, "Atenção");
    const auto notices = s.view->notices()->findChildren<InlineNotice*>();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back()->messageLabel()->text().toStdString(), s.model->live().warnings.back());
    EXPECT_TRUE(s.model->live().warnings.back().starts_with("Upload não medido: ")) << s.model->live().warnings.back();
    // The refused upload still had readings; neither its tile nor the chart shows them.
    const auto& live = s.model->live().points;
    ASSERT_TRUE(std::any_of(live.begin(), live.end(), [](const ThroughputPoint& p) {
        return p.direction == SpeedDirection::upload;
    })) << "the fake's refused uploads read as some throughput first";
    EXPECT_EQ(s.view->grid()->contents()[1].value, "—");
    for (const auto& p : s.view->hero()->content().chartPoints)
        EXPECT_EQ(p.direction, SpeedDirection::download) << "an upload that was not measured draws no curve";
    EXPECT_FALSE(s.view->hero()->content().chartPoints.empty());
    s.shoot("internet-warnings");
}

TEST(InternetSpeedView, CancelledShowsTheInterruptionNotice) {
    testing::FakeFastService service;
    Screen s(service.settings());
    s.view->startTest();
    ASSERT_TRUE(s.spinUntil([&] { return s.model->live().phase == SpeedPhase::download; }));
    s.view->startButton()->click();
    ASSERT_TRUE(s.spinUntil([&] { return !s.model->isRunning(); }));
    EXPECT_TRUE(s.model->wasCancelled());
    const auto titles = s.noticeTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Teste interrompido"), titles.end());
    EXPECT_TRUE(s.view->placeholder()) << "nothing was saved, no result to show";
    s.shoot("internet-cancelled");
}

TEST(InternetSpeedView, AFailureAfterTheLatencyKeepsThePartialFigures) {
    auto service = std::make_unique<testing::FakeFastService>();
    Screen s(service->settings());
    s.view->startTest();
    ASSERT_TRUE(s.spinUntil([&] { return s.model->live().idle.has_value(); }));
    service.reset();  // the service goes away after the latency phase
    ASSERT_TRUE(s.spinUntil([&] { return !s.model->isRunning(); }));
    ASSERT_TRUE(s.model->errorMessage()) << "cancelled " << s.model->wasCancelled();
    const auto titles = s.noticeTitles();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "O teste não terminou");
    auto* error = s.view->notices()->findChildren<InlineNotice*>().front();
    ASSERT_TRUE(error->actionButton());
    EXPECT_EQ(error->actionButton()->text(), "Tentar de novo");
    EXPECT_NE(s.view->grid()->contents()[2].value, "—") << "the measured ping stays";
    s.shoot("internet-failed");
}

TEST(InternetSpeedView, ASeededPreviousTestGivesTheChips) {
    auto older = fx::internet(40, 0);
    older.interface =
        R::InterfaceInfo("lo", "Loopback", InterfaceKind::ethernet, IPv4Address(127, 0, 0, 1), 1'000'000'000ull, 65536);
    older.download->mbps = 100;
    auto newer = older;
    newer = R(fx::idOf(41), fx::at(3600), SpeedTestKind::internet, older.interface, older.idle, older.download,
              older.upload, older.packetLoss, older.internet, std::nullopt, std::nullopt, 20, {"Rota incomum"});
    newer.download->mbps = 102.9;
    testing::FakeFastService service;
    Screen s(service.settings(), {older, newer});
    ASSERT_TRUE(s.model->lastResult());
    EXPECT_TRUE(s.model->lastResultIsFromHistory());
    ASSERT_TRUE(s.view->summary());
    EXPECT_EQ(s.view->summary()->titleLabel()->text(), "Último teste");
    auto* row = s.view->summary()->comparison();
    ASSERT_TRUE(row);
    ASSERT_FALSE(row->chips().empty());
    EXPECT_EQ(row->chips()[0].symbol, "equal");
    EXPECT_EQ(row->chips()[0].text, "Download +3%");
    EXPECT_EQ(s.view->summary()->warningCount(), 1);
    EXPECT_EQ(s.view->grid()->contents()[0].value, "103");
    EXPECT_EQ(s.view->hero()->chartTitle()->text(), "Vazão no último teste");
    s.shoot("internet-history");
}

TEST(InternetSpeedView, WithoutANetworkContextNothingStarts) {
    testing::FakeFastService service;
    Screen s(service.settings());
    s.list = {loopback(false)};
    s.monitor.refresh();
    s.main.drain();
    s.view->refresh();
    EXPECT_FALSE(s.view->startButton()->isEnabled());
    EXPECT_EQ(s.view->idleCaption(), "sem conexão");
    EXPECT_EQ(s.view->hero()->content().gauge.caption, "sem conexão");
    s.view->startTest();
    EXPECT_FALSE(s.model->isRunning());
}

}  // namespace
}  // namespace kestrava::test
