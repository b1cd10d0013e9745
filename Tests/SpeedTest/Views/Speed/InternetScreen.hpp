#pragma once
#include "DesignSystem/InlineNotice.hpp"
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
#include "SpeedTest/Views/Speed/InternetSpeedView.hpp"
#include "SpeedTest/Views/Speed/ViewSupport.hpp"
#include "Support/TempFolder.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <net/if.h>

namespace kestrava::test {

using namespace std::chrono_literals;
using R = SpeedTestResult;

[[maybe_unused]] inline const auto& certificates = testing::TestCertificates::shared();

inline FastSpeedEngine::Configuration shortened() {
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

inline NetInterface loopback(bool withAddress) {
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

    explicit Screen(FastServiceSettings service, std::vector<R> seeds = {},
                    std::optional<FastSpeedEngine::Configuration> configuration = std::nullopt) {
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
        model = std::make_unique<InternetSpeedModel>(
            *history, main, InternetSpeedModel::Environment{configuration.value_or(shortened()), std::move(service)});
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

}  // namespace kestrava::test
