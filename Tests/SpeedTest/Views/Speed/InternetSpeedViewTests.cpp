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

using namespace std::chrono_literals;
namespace fx = testing::speed;
using R = SpeedTestResult;

[[maybe_unused]] const auto& certificates = testing::TestCertificates::shared();

FastSpeedEngine::Configuration shortened() {
    auto c = FastSpeedEngine::Configuration::standard();
    c.stopper = StableDeltaStopper{1, 3, 50, 3};
    c.minDuration = 0.5;
    c.unloadedMinSeconds = 0.5;
    c.unloadedMinSamples = 10;
    c.unloadedMaxSeconds = 3;
    c.loadedProbeInterval = 0.2;
    c.maxPayloadBytes = 2 << 20;
    return c;
}

NetInterface loopback(bool withAddress) {
    NetInterface i;
    i.bsdName = "lo";
    i.displayName = "Loopback";
    i.kind = InterfaceKind::ethernet;
    i.index = ::if_nametoindex("lo");
    i.isUp = true;
    i.isHardware = true;
    i.hasLink = true;
    i.isPrimary = true;
    if (withAddress) i.ipv4.push_back(*IPv4Subnet::parse("127.0.0.1/8"));
    i.linkSpeedBitsPerSecond = 1'000'000'000;
    return i;
}

// The screen over the real model, history and selection, driven by a manual
// main loop and the Qt event loop together.
struct Screen {
    testing::TempFolder folder;
    UserDefaults defaults{folder / "defaults.json"};
    QueueExecutor main;
    std::vector<NetInterface> list{loopback(true)};
    InterfaceMonitor monitor{main, InterfaceMonitor::Options{
                                       [this] { return list; },
                                       [] { return std::unique_ptr<PathWatcher>(); },
                                       [](std::function<void()> job) { job(); },
                                       [] { return std::chrono::system_clock::now(); },
                                       std::chrono::milliseconds(2000),
                                   }};
    NetworkSelection selection{
        monitor, main,
        NetworkSelection::Options{
            [](const NetworkContext&, std::chrono::milliseconds) { return LocalNetworkAccess::Status::granted; },
            [](std::function<void()> job) { job(); },
            &defaults,
        }};
    std::unique_ptr<SpeedHistory> history;
    std::unique_ptr<InternetSpeedModel> model;
    std::unique_ptr<InternetSpeedView> view;

    explicit Screen(FastServiceSettings service, std::vector<R> seeds = {}) {
        FastServerDirectory::clearCachedTokens();
        monitor.start();
        main.drain();
        selection.setSelectedName("lo");
        main.drain();
        if (!seeds.empty()) {
            SpeedHistory seeding(folder.path(), SpeedHistory::filename, SpeedHistory::archiveFilename, main);
            seeding.loadIfNeeded();
            settle(seeding);
            for (auto& s : seeds) seeding.add(s);
            settle(seeding);
        }
        history =
            std::make_unique<SpeedHistory>(folder.path(), SpeedHistory::filename, SpeedHistory::archiveFilename, main);
        model = std::make_unique<InternetSpeedModel>(*history, main,
                                                     InternetSpeedModel::Environment{shortened(), std::move(service)});
        settle(*history);
        view = std::make_unique<InternetSpeedView>(*model, selection, MethodText::Service{});
    }
    ~Screen() {
        if (model && model->isRunning()) {
            model->cancel();
            spinUntil([&] { return !model->isRunning(); }, 30s);
        }
        view.reset();
        model.reset();
        if (history) settle(*history);
        history.reset();
        monitor.stop();
        FastServerDirectory::clearCachedTokens();
    }
    void settle(SpeedHistory& h) {
        for (int i = 0; i < 4; ++i) {
            h.waitForFileWork();
            main.drain();
            QApplication::processEvents();
        }
    }
    bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > limit.count()) return false;
            if (main.drain() == 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
            QApplication::processEvents();
        }
        main.drain();
        QApplication::processEvents();
        return true;
    }
    std::vector<QString> noticeTitles() const {
        std::vector<QString> out;
        for (auto* n : view->notices()->findChildren<InlineNotice*>())
            if (n->isVisibleTo(view.get())) out.push_back(n->titleLabel()->text());
        return out;
    }
    void shoot(const QString& name, QSize size = {1100, 1500}) {
        for (auto a : {Appearance::light, Appearance::dark}) renderView(*view, name, a, size);
    }
};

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
    Screen s(service.settings());
    s.view->startTest();
    ASSERT_TRUE(s.spinUntil([&] { return !s.model->isRunning(); }));
    ASSERT_FALSE(s.model->live().warnings.empty());
    const auto titles = s.noticeTitles();
    EXPECT_EQ(titles.size(), s.model->live().warnings.size());
    for (const auto& t : titles) EXPECT_EQ(t, "Atenção");
    const auto notices = s.view->notices()->findChildren<InlineNotice*>();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back()->messageLabel()->text().toStdString(), s.model->live().warnings.back());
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
