#pragma once
// The editions page's world on loopback: a real probe, an old edition that
// takes updates (announcing "update" at 1.0.0), a probe that announces no
// version, a LAN model that searches only those addresses, a selection on
// "lo", and a real update centre whose catalogue holds 1.4.0.
#include <QCoreApplication>
#include <fstream>
#include <memory>
#include <thread>

#include "Base/SHA256.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"
#include "SpeedTest/Model/LAN/UDPResponder.hpp"
#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateCenter.hpp"
#include "SpeedTest/Probe/Updates/FakeEdition.hpp"
#include "SpeedTest/Views/Editions/ProbeDownloadsView.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/ListedInterfaces.hpp"

namespace kestrava::test {

class EditionsTest : public LANModelTest {
protected:
    static inline const IPv4Address edition{127, 0, 0, 1}, real{127, 0, 0, 2}, versionless{127, 0, 0, 3},
        nobody{127, 0, 0, 9};

    void SetUp() override {
        NetInterface lo;
        lo.bsdName = "lo";
        lo.displayName = "Loopback";
        lo.kind = InterfaceKind::ethernet;
        lo.index = 1;
        lo.isUp = lo.hasLink = lo.isPrimary = true;
        lo.ipv4.push_back(IPv4Subnet(IPv4Address(127, 0, 0, 1), 8));
        interfaces = {lo};
        monitor = testing::listedInterfaces(main, [this] { return interfaces; });
        selection = testing::grantedSelection(*monitor, main, defaults);
        monitor->start();
        main.drain();
        selection->setSelectedName("lo");
        main.drain();

        const auto build = testing::buildOf(3'000);
        std::ofstream(folder / "probe-linux.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(build.data()), static_cast<std::streamsize>(build.size()));
        ProbeUpdateCatalog catalog;
        catalog.version = "1.4.0";
        catalog.packages.push_back({"linux-x64", "probe-linux.bin", static_cast<std::int64_t>(build.size()),
                                    SHA256::hex(SHA256::of(build)), "assinatura"});
        ProbeUpdateCenter::Environment env;
        env.executor = &main;
        env.resources = folder.path();
        env.pacing = {std::chrono::milliseconds(100), 1.0, std::chrono::milliseconds(100)};
        updates = std::make_unique<ProbeUpdateCenter>(catalog, defaults, env);
        lan = makeModel();
    }
    void TearDown() override {
        host.reset();
        updates.reset();
        lan.reset();
        settle();
        if (monitor) monitor->stop();
        selection.reset();
        monitor.reset();
    }

    // Starts the peers and points the model's searches at `targets`.
    void startPeers(std::vector<IPv4Address> targets) {
        using namespace std::chrono_literals;
        fleet.start(real);
        oldEdition = std::make_unique<testing::FakeEdition>(testing::FakeEdition::Options{});
        old = std::make_unique<UDPResponder>(edition, fleet.port(),
                                             R"({"name":"Antigo","version":"1.0.0","os":"Linux","features":["update"],)"
                                             R"("tcpPort":)" +
                                                 std::to_string(oldEdition->port()) + "}");
        silent = std::make_unique<UDPResponder>(versionless, fleet.port(),
                                                R"({"name":"Velho","tcpPort":)" + std::to_string(fleet.port()) + "}");
        lan->probePort = fleet.port();
        lan->discoveryDuration = 0.4s;
        lan->discoveryTargets = std::move(targets);
    }
    // The page in a plain window that owns it, not shown yet.
    ProbeDownloadsView& makeView(ProbeDownloadsView::Sizes sizes, ProbeDownloadsView::OnExport onExport,
                                 ProbeDownloadsView::Pause pause = {}, int width = 900) {
        view =
            new ProbeDownloadsView(*lan, *updates, *selection, std::move(sizes), std::move(onExport), std::move(pause));
        view->setMinimumHeight(760);  // the page scrolls: show it whole
        host = std::make_unique<ViewHost>(view, width);
        return *view;
    }
    // Serves Qt's loop (the page's timers) and the model's executor.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents();
            if (main.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QCoreApplication::processEvents();
        main.drain();
        return true;
    }

    std::vector<NetInterface> interfaces;
    std::unique_ptr<InterfaceMonitor> monitor;
    std::unique_ptr<NetworkSelection> selection;
    std::unique_ptr<ProbeUpdateCenter> updates;
    std::unique_ptr<LANSpeedModel> lan;
    ProbeFleet fleet;
    std::unique_ptr<testing::FakeEdition> oldEdition;
    std::unique_ptr<UDPResponder> old, silent;
    std::unique_ptr<ViewHost> host;
    ProbeDownloadsView* view = nullptr;
};

}  // namespace kestrava::test
