#pragma once
// The probe views' fixture: a LAN model that found real probes on loopback
// addresses, and an old scripted one when asked.
#include <QCoreApplication>
#include <memory>

#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"
#include "SpeedTest/Model/LAN/UDPResponder.hpp"

namespace kestrava::test {

class ProbeViewsTest : public LANModelTest {
protected:
    static inline const IPv4Address one{127, 0, 0, 1}, two{127, 0, 0, 2}, three{127, 0, 0, 3};

    // Two real probes and an old scripted one that announces neither "peer" nor a version.
    std::unique_ptr<LANSpeedModel> discovered(bool withOld = true) {
        using namespace std::chrono_literals;
        fleet.start(one);
        fleet.start(two);
        if (withOld)
            old = std::make_unique<UDPResponder>(three, fleet.port(),
                                                 R"({"name":"Velho","tcpPort":)" + std::to_string(fleet.port()) + "}");
        auto m = makeModel();
        m->probePort = fleet.port();
        m->discoveryDuration = 0.4s;
        m->discoveryTargets = withOld ? std::vector<IPv4Address>{one, two, three} : std::vector<IPv4Address>{one, two};
        bool done = false;
        m->refreshProbes(loopbackContext(), false, [&] { done = true; });
        EXPECT_TRUE(until([&] { return done; }));
        EXPECT_TRUE(until([&] { return m->probeDetails().count(one) && m->probeDetails().count(two); }));
        for (const auto& p : m->probes())
            if (p.address == one) m->selectProbe(p);
        EXPECT_TRUE(m->selectedProbe());
        return m;
    }
    void pump() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            main.drain();
        }
    }

    ProbeFleet fleet;
    std::unique_ptr<UDPResponder> old;
};

}  // namespace kestrava::test
