#pragma once
// The target card's tests: a real LAN model driven by the manual main loop,
// keys and typing sent as a user would, the settings file read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"

namespace kestrava::test {

using namespace std::chrono_literals;
inline const QString shots = QStringLiteral("SpeedTest/Target");
inline const IPv4Address one(127, 0, 0, 1), two(127, 0, 0, 2);

inline void key(QWidget* target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(target, &release);
}

// Types as a user does: one key event per character, so textEdited fires.
inline void type(QWidget* field, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

inline QStringList entryTexts(const QMenu& menu) {
    QStringList out;
    for (const auto* a : menu.actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}

// A /24 interface whose own address is 192.168.1.20; no traffic goes to it.
inline NetworkContext lan24() {
    NetworkContext c;
    c.interfaceName = "lo";
    c.displayName = "Ethernet";
    c.subnet = IPv4Subnet(IPv4Address(192, 168, 1, 20), 24);
    return c;
}

class TargetCardTest : public LANModelTest {
protected:
    ProbeFleet fleet;

    std::unique_ptr<LANSpeedModel> model(std::vector<IPv4Address> probes) {
        auto m = makeModel();
        m->probePort = fleet.port() ? fleet.port() : 1;
        m->discoveryDuration = 0.4s;
        m->discoveryTargets = std::move(probes);
        return m;
    }
    bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return runUntil(
            main,
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            limit);
    }
    void discover(LANSpeedModel& m, const NetworkContext& context = loopbackContext()) {
        bool done = false;
        m.refreshProbes(context, false, [&] { done = true; });
        ASSERT_TRUE(wait([&] { return done; }));
    }
    nlohmann::json settings() {
        std::ifstream in(defaults.file());
        return nlohmann::json::parse(in);
    }
};

}  // namespace kestrava::test
