#include "DesignSystem/Motion.hpp"
#include "DesignSystem/SymbolPulse.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace kestrava {
namespace {

// Motion is off for the other tests; this one turns it on for its own widget only.
struct MotionOn {
    MotionOn() { Motion::setEnabled(true); }
    ~MotionOn() { Motion::setEnabled(false); }
};

bool fadesWithin(const SymbolPulse& pulse, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (pulse.opacity() >= 1 && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pulse.opacity() < 1;
}

TEST(SymbolPulse, BreathesOnlyWhileWantedVisibleAndMotionOn) {
    MotionOn motion;
    QWidget owner;
    SymbolPulse pulse(&owner);

    pulse.sync(true);  // not shown yet
    EXPECT_FALSE(fadesWithin(pulse, 200));

    owner.show();
    pulse.sync(true);
    EXPECT_TRUE(fadesWithin(pulse, 5000));

    pulse.sync(false);
    EXPECT_EQ(pulse.opacity(), 1);

    pulse.sync(true);
    ASSERT_TRUE(fadesWithin(pulse, 5000));
    owner.hide();
    pulse.sync(true);  // what the owner's hide event does
    EXPECT_EQ(pulse.opacity(), 1);
    EXPECT_FALSE(fadesWithin(pulse, 200));
}

TEST(SymbolPulse, RestsAtFullOpacityWithMotionOff) {
    QWidget owner;
    owner.show();
    SymbolPulse pulse(&owner);
    pulse.sync(true);
    EXPECT_FALSE(fadesWithin(pulse, 200));
}

}  // namespace
}  // namespace kestrava
