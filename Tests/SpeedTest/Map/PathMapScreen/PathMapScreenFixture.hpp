#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <fstream>
#include <net/if.h>
#include <nlohmann/json.hpp>

#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Map/PathMapModel/PathMapModel.hpp"
#include "SpeedTest/Map/PathMapScreen/PathMapScreen.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapSection.hpp"
#include "SpeedTest/Map/PathMapper/PathMapper.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Views/Probe/OriginMenu.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"
#include "Support/ListedInterfaces.hpp"
#include "Support/NetworkNamespace.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava::testing {

using namespace std::chrono_literals;

inline const IPv4Address nearAddress(10, 1, 0, 3), otherAddress(10, 2, 0, 2);

// "pc" 10.1.0.2/24 cabled to a router namespace that holds 10.1.0.1 and a
// probe at 10.1.0.3; beyond the router, a second probe at 10.2.0.2. The test thread stays in "pc", so
// every thread the models start measures from there.
class PathMapScreenFixture : public ServerFixture {
protected:
    void SetUp() override {
        const std::string why = testnet::unavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        ServerFixture::SetUp();
        pc = spaces.add("pc");
        router = spaces.add("router");
        testnet::Namespaces::link(pc, "pc0", "10.1.0.2/24", router, "r0", "10.1.0.1/24");
        testnet::must({"ip", "-n", router, "addr", "add", "10.1.0.3/24", "dev", "r0"});
        far = spaces.add("far");
        testnet::Namespaces::link(router, "r1", "10.2.0.1/24", far, "f0", "10.2.0.2/24");
        testnet::must({"ip", "-n", far, "route", "add", "default", "via", "10.2.0.1"});
        testnet::setSysctl(router, "net/ipv4/ip_forward", "1");
        testnet::must({"ip", "-n", pc, "route", "add", "default", "via", "10.1.0.1"});
        testnet::Namespaces::allowPing(pc);
        nearProbe = startProbe(nearAddress, 0);
        inside = std::make_unique<testnet::InNamespace>(pc);
        NetInterface i;
        i.bsdName = "pc0";
        i.displayName = "Ethernet";
        i.kind = InterfaceKind::ethernet;
        i.index = ::if_nametoindex("pc0");
        i.isUp = i.isHardware = i.hasLink = i.isPrimary = true;
        i.ipv4.push_back(*IPv4Subnet::parse("10.1.0.2/24"));
        i.gateway = IPv4Address(10, 1, 0, 1);
        i.linkSpeedBitsPerSecond = 10'000'000'000;
        list = {i};
        monitor = listedInterfaces(main, [this] { return list; });
        selection = grantedSelection(*monitor, main, defaults);
        monitor->start();
        main.drain();
        selection->setSelectedName("pc0");
        main.drain();
        history = std::make_unique<SpeedHistory>(folder.path(), "history.json", "archive.json", main);
        lan = makeLAN();
        quick.pings = 5;
        quick.pingWait = 500ms;
        quick.pingPause = 5ms;
        quick.echoes = 10;
        quick.echoPause = 5ms;
        quick.sweepRounds = 10;
    }
    void TearDown() override {
        screen.reset();
        model.reset();
        lan.reset();
        if (history) history->waitForFileWork();
        history.reset();
        if (monitor) monitor->stop();
        selection.reset();
        monitor.reset();
        inside.reset();
        if (nearProbe) nearProbe->stop();
        if (otherProbe) otherProbe->stop();
        ServerFixture::TearDown();
    }

    std::unique_ptr<ProbeServer> startProbe(IPv4Address address, std::uint16_t port) {
        testnet::InNamespace in(address == nearAddress ? router : far);
        auto c = configuration();
        c.bindAddress = address;
        c.port = port;
        c.peerOrigin = std::make_shared<NativePeerOrigin>();
        auto probe = std::make_unique<ProbeServer>(std::move(c), logger);
        probe->start();
        return probe;
    }
    std::unique_ptr<LANSpeedModel> makeLAN() {
        auto m = std::make_unique<LANSpeedModel>(*history, defaults, main);
        m->probePort = nearProbe->port();
        m->discoveryDuration = 0.4s;
        m->discoveryTargets = std::vector<IPv4Address>{nearAddress, otherAddress};
        return m;
    }
    PathMapModel::Measure quickMeasure() {
        return [this](const DiscoveredProbe& probe, const NetworkContext& context,
                      const std::optional<DiscoveredProbe>& origin, const PathMapEnvironment& environment,
                      std::stop_token stop) {
            if (origin)
                return PathMapper::mapPeer(origin->address, origin->tcpPort, probe.address, probe.tcpPort,
                                           context.interfaceIndex, stop, quick);
            return PathMapper::map(probe.address, probe.tcpPort, context, environment, std::nullopt, stop, quick);
        };
    }
    void open(PathMapScreen::Pacing pacing = {}) {
        if (!model) model = std::make_unique<PathMapModel>(main, quickMeasure());
        screen = std::make_unique<PathMapScreen>(*model, *lan, *selection, defaults, nullptr, pacing);
        Theme::apply(*screen, Appearance::light);
        screen->resize(900, 760);
        screen->show();
    }
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            main.drain();
            QApplication::processEvents();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return done();
    }
    void shoot(const QString& name) {
        for (const Appearance a : {Appearance::light, Appearance::dark}) {
            Theme::apply(*screen, a);
            QApplication::processEvents();
            test::saveScreenshot(screen->grab().toImage(), "PathMapScreen", name, a);
        }
    }
    void press(QWidget* target, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
    }
    std::string storedChoice() {
        std::ifstream in(folder / "defaults.json");
        const auto j = nlohmann::json::parse(in, nullptr, false);
        return j.is_object() && j.contains(PathMapScreen::selectedProbeKey)
                   ? j[PathMapScreen::selectedProbeKey].get<std::string>()
                   : std::string();
    }
    std::string pickerText(int i) { return screen->picker()->itemText(i).toStdString(); }

    testnet::Namespaces spaces;
    std::string pc, router, far;
    std::unique_ptr<ProbeServer> nearProbe, otherProbe;
    std::unique_ptr<testnet::InNamespace> inside;
    TempFolder folder;
    QueueExecutor main;
    UserDefaults defaults{folder / "defaults.json"};
    std::vector<NetInterface> list;
    std::unique_ptr<InterfaceMonitor> monitor;
    std::unique_ptr<NetworkSelection> selection;
    std::unique_ptr<SpeedHistory> history;
    std::unique_ptr<LANSpeedModel> lan;
    std::unique_ptr<PathMapModel> model;
    std::unique_ptr<PathMapScreen> screen;
    PathMapper::Timing quick;
};

}  // namespace kestrava::testing
