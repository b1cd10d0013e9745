#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/ToggleSwitch.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/Power/SleepInhibitor.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/History/LoadHistoryList.hpp"
#include "SpeedTest/Load/Views/Report/FileOpener.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportServices.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadDashboard.hpp"
#include "SpeedTest/Load/Views/Screen/LoadControlPanel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadExpertPanel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadIdleHint.hpp"
#include "SpeedTest/Load/Views/Screen/LoadLevelControl.hpp"
#include "SpeedTest/Load/Views/Screen/LoadNormalPanel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadOptionMenu.hpp"
#include "SpeedTest/Load/Views/Screen/LoadSegmentedChoice.hpp"
#include "SpeedTest/Load/Views/Screen/LoadStartButton.hpp"
#include "SpeedTest/Load/Views/Screen/LoadStepBadge.hpp"
#include "SpeedTest/Load/Views/Screen/LoadTargetCard.hpp"
#include "SpeedTest/Load/Views/Screen/LoadTestView.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Views/Probe/OriginMenu.hpp"
#include "Support/ListedInterfaces.hpp"
#include "Support/OwnHostName.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava::testing {

using namespace std::chrono_literals;

// Holds no lock: the tests need no sleep inhibition.
class NoInhibitor final : public SleepInhibitor {
public:
    class Held final : public Token {};
    std::unique_ptr<Token> begin(const std::string&) override { return std::make_unique<Held>(); }
};

// Opens nothing; the tests issue no report.
class NoOpener final : public FileOpener {
public:
    void open(const std::filesystem::path&) override {}
};

// The load-test screen over real models: a real probe on 127.0.0.1 found by
// the LAN model's discovery, an interface list that holds the loopback, and
// a main thread the test pumps.
class LoadScreenFixture : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        NetInterface i;
        i.bsdName = "lo";
        i.displayName = "Loopback";
        i.kind = InterfaceKind::ethernet;
        i.index = 1;
        i.isUp = i.isHardware = i.hasLink = i.isPrimary = true;
        i.ipv4.push_back(*IPv4Subnet::parse("127.0.0.1/8"));
        list = {i};
        monitor = listedInterfaces(main, [this] { return list; });
        selection = grantedSelection(*monitor, main, defaults);
        monitor->start();
        main.drain();
        selection->setSelectedName("lo");
        main.drain();
        speedHistory = std::make_unique<SpeedHistory>(folder.path(), "history.json", "archive.json", main);
        lan = std::make_unique<LANSpeedModel>(*speedHistory, defaults, main);
        lan->probePort = port;
        lan->discoveryDuration = 0.4s;
        lan->discoveryTargets = std::vector<IPv4Address>{IPv4Address(127, 0, 0, 1)};
        makeModel();
    }
    void TearDown() override {
        screen.reset();
        model.reset();
        if (loadHistory) loadHistory->waitForFileWork();
        loadHistory.reset();
        lan.reset();
        if (speedHistory) speedHistory->waitForFileWork();
        speedHistory.reset();
        if (monitor) monitor->stop();
        selection.reset();
        monitor.reset();
        ServerFixture::TearDown();
    }

    void makeModel() {
        model.reset();
        loadHistory.reset();
        loadHistory = std::make_unique<LoadHistory>(folder.path(), LoadHistory::filename, main);
        model = std::make_unique<LoadTestModel>(*loadHistory, defaults, main, std::make_shared<NoInhibitor>());
        model->baselineSeconds = 1;
        model->peakSeconds = 1;
        model->fillSeconds = 1;
        model->peakCapMbps = 100;
        loadHistory->loadIfNeeded();
        until([&] { return loadHistory->isLoaded(); });
    }
    // A second probe on 127.0.0.2, at the same port, for the screens that offer a choice.
    std::unique_ptr<ProbeServer> startSecondProbe() {
        auto c = configuration();
        c.bindAddress = IPv4Address(127, 0, 0, 2);
        c.port = port;
        auto second = std::make_unique<ProbeServer>(std::move(c), logger);
        second->start();
        return second;
    }
    void open(LoadTestView::Pacing pacing = {}, int width = 1200) {
        screen = std::make_unique<LoadTestView>(*model, *lan, *selection, defaults, nullptr, nullptr, pacing);
        screen->setReportServices({dialog, defaults, opener, {}});
        Theme::apply(*screen, Appearance::light);
        screen->resize(width, 900);
        screen->show();
        QApplication::processEvents();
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
    void shoot(QWidget& widget, const QString& name) {
        for (const Appearance a : {Appearance::light, Appearance::dark}) {
            Theme::apply(widget, a);
            QApplication::processEvents();
            test::saveScreenshot(widget.grab().toImage(), "LoadTestView", name, a);
        }
        Theme::apply(widget, Appearance::light);
    }
    static void press(QWidget* target, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
    }
    nlohmann::json storedDefaults() {
        std::ifstream in(folder / "defaults.json");
        return nlohmann::json::parse(in, nullptr, false);
    }
    // A short Expert run: no background load, no stop conditions, no time
    // limit, the ramp as asked.
    void quietExpert(std::int64_t connections, bool ramp = false) {
        LoadSettings s;
        s.connections = connections;
        s.rampEnabled = ramp;
        s.rampStep = 10;
        s.rampEverySeconds = 5;
        s.rampLimit = 100;
        s.backgroundEnabled = false;
        s.stopOnLatency = false;
        s.stopOnFailures = false;
        s.maxMinutes = 0;
        model->setSettings(s);
        model->setPanelMode(LoadPanelMode::expert);
    }
    LoadStartButton* startButton() const { return screen->controlPanel()->startButton(); }
    std::string startTitle() const { return startButton()->text().toStdString(); }
    std::vector<std::string> noticeTitles() const {
        std::vector<std::string> out;
        for (auto* n : screen->notices()) out.push_back(n->titleLabel()->text().toStdString());
        return out;
    }

    QueueExecutor main;
    ScriptedSaveDialog dialog;
    NoOpener opener;
    UserDefaults defaults{folder / "defaults.json"};
    std::vector<NetInterface> list;
    std::unique_ptr<InterfaceMonitor> monitor;
    std::unique_ptr<NetworkSelection> selection;
    std::unique_ptr<SpeedHistory> speedHistory;
    std::unique_ptr<LANSpeedModel> lan;
    std::unique_ptr<LoadHistory> loadHistory;
    std::unique_ptr<LoadTestModel> model;
    std::unique_ptr<LoadTestView> screen;
};

}  // namespace kestrava::testing
