#pragma once
// The LAN screen over the real model, selection and history, on the Qt event
// loop: on loopback, or on a veth LAN in test namespaces where this thread
// stands in "pc" with two interfaces, each cabled to a namespace with a probe.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <net/if.h>

#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/Runtime/QtMainExecutor.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"
#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateCenter.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Views/LAN/LANSpeedView.hpp"
#include "Support/ListedInterfaces.hpp"
#include "Support/NetworkNamespace.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava::testing {

using namespace std::chrono_literals;

inline const IPv4Address probeA(10, 61, 0, 3), probeB(10, 62, 0, 3);

inline NetInterface wired(const std::string& name, const std::string& cidr, std::uint32_t index) {
    NetInterface i;
    i.bsdName = name;
    i.displayName = "Ethernet";
    i.kind = InterfaceKind::ethernet;
    i.index = index;
    i.isUp = i.isHardware = i.hasLink = i.isPrimary = true;
    i.ipv4.push_back(*IPv4Subnet::parse(cidr));
    i.linkSpeedBitsPerSecond = 10'000'000'000;
    return i;
}

// Runs the event loop until `done`, at most `limit`; false when it never came.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(2);
    }
    QApplication::processEvents();
    return true;
}

class LANScreenFixture : public ServerFixture {
protected:
    // With `lan`, the namespaces (root only; skipped otherwise).
    void build(bool lan) {
        ServerFixture::SetUp();
        ::setenv("KESTRAVA_ALLOW_OWN_PROBE", "1", 1);
        if (lan) {
            pc = spaces.add("pc");
            sideA = spaces.add("a");
            sideB = spaces.add("b");
            testnet::Namespaces::link(pc, "pc0", "10.61.0.2/24", sideA, "a0", "10.61.0.3/24");
            testnet::Namespaces::link(pc, "pc1", "10.62.0.2/24", sideB, "b0", "10.62.0.3/24");
            probeOnA = startProbe(sideA, probeA, 0);
            probeOnB = startProbe(sideB, probeB, probeOnA->port());
            inside = std::make_unique<testnet::InNamespace>(pc);
            list = {wired("pc0", "10.61.0.2/24", ::if_nametoindex("pc0")),
                    wired("pc1", "10.62.0.2/24", ::if_nametoindex("pc1"))};
            list[1].isPrimary = false;
        } else {
            list = {wired("lo", "127.0.0.1/8", ::if_nametoindex("lo"))};
        }
        monitor = listedInterfaces(main, [this] { return list; });
        selection = grantedSelection(*monitor, main, defaults, [this] { ++accessChecks; });
        monitor->start();
        selection->setSelectedName(list.front().bsdName);
        history =
            std::make_unique<SpeedHistory>(folder.path(), SpeedHistory::filename, SpeedHistory::archiveFilename, main);
        model = std::make_unique<LANSpeedModel>(*history, defaults, main);
        model->discoveryDuration = 0.4s;
        model->probeEchoes = 10;
        model->setDurationSeconds(5);
        model->setConnectionCount(2);
        model->setUdpEnabled(true);
        model->setUdpRateMbps(10);
        model->setUdpDurationSeconds(2);
        // The search covers the selected interface's subnet, inside the namespaces.
        if (lan)
            model->probePort = probeOnA->port();
        else
            model->discoveryTargets = std::vector<IPv4Address>{IPv4Address(127, 0, 0, 1)};
        spin([] { return false; }, 50ms);
    }
    void TearDown() override {
        if (model && model->isRunning()) {
            model->cancel();
            spin([&] { return !model->isRunning(); }, 30s);
        }
        screen.reset();
        model.reset();
        if (history) history->waitForFileWork();
        history.reset();
        if (monitor) monitor->stop();
        selection.reset();
        monitor.reset();
        inside.reset();
        if (probeOnA) probeOnA->stop();
        if (probeOnB) probeOnB->stop();
        ::unsetenv("KESTRAVA_ALLOW_OWN_PROBE");
        ServerFixture::TearDown();
    }

    std::unique_ptr<ProbeServer> startProbe(const std::string& ns, IPv4Address address, std::uint16_t port) {
        testnet::InNamespace in(ns);
        auto c = configuration();
        // As a real probe does: on every address, so the subnet's broadcast reaches it.
        (void)address;
        c.bindAddress = IPv4Address::any;
        c.port = port;
        c.peerOrigin = std::make_shared<NativePeerOrigin>();
        auto probe = std::make_unique<ProbeServer>(std::move(c), logger);
        probe->start();
        return probe;
    }

    void open(QSize size = {1100, 1400}, ProbeUpdateCenter* updates = nullptr) {
        LANSpeedView::Options options;
        options.updates = updates;
        options.openSettings = [this](const std::string& url) {
            openedSettings.push_back(url);
            return settingsOpen;
        };
        options.openLink = [this](const QString& url) { openedLinks.push_back(url); };
        options.refreshPause = [this] { return pause; };
        screen = std::make_unique<LANSpeedView>(*model, *selection, *history, std::vector<HostSuggestion>{},
                                                std::function<void(ProbePackage)>{}, options);
        Theme::apply(*screen, Appearance::light);
        screen->resize(size);
        screen->show();
        spin([] { return false; }, 20ms);
    }

    bool spin(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        return spinUntil(done, limit);
    }
    void shoot(const QString& name) {
        for (const Appearance a : {Appearance::light, Appearance::dark}) {
            Theme::apply(*screen, a);
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
            test::saveScreenshot(screen->grab().toImage(), "SpeedTest/LAN", name, a);
        }
        Theme::apply(*screen, Appearance::light);
    }
    void pressStart() {
        screen->activateWindow();
        QTest::keyClick(screen.get(), Qt::Key_R, Qt::ControlModifier);
    }
    bool listed(IPv4Address address) const {
        for (const auto& p : model->probes())
            if (p.address == address) return true;
        return false;
    }
    std::vector<QString> noticeTitles() const {
        std::vector<QString> out;
        for (auto* n : screen->notices()->findChildren<InlineNotice*>())
            if (n->isVisibleTo(screen.get())) out.push_back(n->titleLabel()->text());
        return out;
    }
    // The tests in the history file as a fresh reader sees them.
    std::vector<SpeedTestResult> stored() {
        history->waitForFileWork();
        SpeedHistory reread(folder.path(), SpeedHistory::filename, SpeedHistory::archiveFilename, main);
        bool loaded = false;
        reread.loadIfNeeded([&] { loaded = true; });
        spin([&] { return loaded; });
        reread.waitForFileWork();
        return reread.results();
    }

    testnet::Namespaces spaces;
    std::string pc, sideA, sideB;
    std::unique_ptr<ProbeServer> probeOnA, probeOnB;
    std::unique_ptr<testnet::InNamespace> inside;
    QtMainExecutor main;
    UserDefaults defaults{folder / "defaults.json"};
    std::vector<NetInterface> list;
    std::unique_ptr<InterfaceMonitor> monitor;
    std::unique_ptr<NetworkSelection> selection;
    std::unique_ptr<SpeedHistory> history;
    std::unique_ptr<LANSpeedModel> model;
    std::unique_ptr<LANSpeedView> screen;
    std::chrono::milliseconds pause{300};
    std::vector<std::string> openedSettings;
    std::vector<QString> openedLinks;
    bool settingsOpen = true;
    std::atomic<int> accessChecks{0};
};

// On the veth LAN; skipped without root.
class LANScreenNetTest : public LANScreenFixture {
protected:
    void SetUp() override {
        if (const auto why = testnet::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
        build(true);
    }
};

// On loopback, for anyone.
class LANScreenLoopbackTest : public LANScreenFixture {
protected:
    void SetUp() override { build(false); }
};

}  // namespace kestrava::testing
