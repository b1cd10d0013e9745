#pragma once
// A dashboard over a real load-test model on the Qt main thread, with real
// settings and history files, and a real probe on 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <memory>

#include "DesignSystem/Runtime/QtMainExecutor.hpp"
#include "DesignSystem/Theme.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadDashboard.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/TempFolder.hpp"
#include "Support/WaitFor.hpp"

namespace kestrava::testing {

inline NetworkContext loopbackContext() {
    NetworkContext c;
    c.displayName = "Loopback";
    c.interfaceName = "lo";
    return c;
}

inline DiscoveredProbe loopbackProbe(std::uint16_t port) {
    DiscoveredProbe p;
    p.address = IPv4Address(127, 0, 0, 1);
    p.tcpPort = port;
    p.name = "Bancada";
    p.version = "9.9.9";
    p.features = {"load"};
    return p;
}

// A short Expert run: a few connections held, no ramp, no background.
inline LoadSettings quickSettings() {
    LoadSettings s;
    s.connections = 5;
    s.rampEnabled = false;
    // A level counts as sustained after max(5 s, this).
    s.rampEverySeconds = 5;
    s.backgroundEnabled = false;
    s.stopOnLatency = false;
    s.stopOnFailures = false;
    s.maxMinutes = 0;
    return s;
}

class DashboardFixture : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        history = std::make_unique<LoadHistory>(files.path(), LoadHistory::filename, main);
        model = std::make_unique<LoadTestModel>(*history, defaults, main);
        ASSERT_TRUE(waitFor([&] { return history->isLoaded(); }));
        model->baselineSeconds = 1;
        model->peakSeconds = 1;
        model->fillSeconds = 1;
        model->peakCapMbps = 100;
        model->tickInterval = std::chrono::milliseconds(250);
        dashboard = new LoadDashboard(*model);
        window.setWidgetResizable(true);
        window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window.setWidget(dashboard);
        Theme::apply(window, Appearance::light);
    }
    void TearDown() override {
        if (model && model->isRunning()) {
            model->stop();
            EXPECT_TRUE(waitFor([&] { return !model->isRunning(); }, 60000));
        }
        window.takeWidget();
        delete dashboard;
        model.reset();
        history->waitForFileWork();
        history.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServerFixture::TearDown();
    }
    void startExpert(std::uint16_t probePort, const LoadSettings& s = quickSettings()) {
        model->setPanelMode(LoadPanelMode::expert);
        model->setSettings(s);
        model->start(loopbackProbe(probePort), std::nullopt, loopbackContext());
    }
    void stopAndWait() {
        model->stop();
        ASSERT_TRUE(waitFor([&] { return model->state() == LoadTestModel::RunState::idle; }, 60000));
        QCoreApplication::processEvents();
    }

    TempFolder files;
    QtMainExecutor main;
    UserDefaults defaults{files.path() / "defaults.json"};
    std::unique_ptr<LoadHistory> history;
    std::unique_ptr<LoadTestModel> model;
    QScrollArea window;
    LoadDashboard* dashboard = nullptr;
};

}  // namespace kestrava::testing
