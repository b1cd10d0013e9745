// The LAN result sections of a probe record and of an OpenSpeedTest record at
// the four widths, and 900 px where the quality cards share a row at their
// narrowest, in light, dark and switched to dark.
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "SpeedTest/Views/LANResults/LANResultSections.hpp"
#include "SpeedTest/Views/LANResults/UDPQualityCard.hpp"
#include "SpeedTest/Views/Speed/SpeedFixtures.hpp"
#include "Support/Qt/ScreenSweep.hpp"

namespace kestrava::test {
namespace {

namespace fx = testing::speed;

TEST(LANResultSectionsSweep, ProbeAndServerRecordsAtEveryWidth) {
    const auto probe = fx::probeWired();
    const auto previous = fx::probeWired(8);
    SweepOptions widths;
    widths.widths = {480, 720, 900, 1100, 1400};
    sweepScreen(
        QStringLiteral("SpeedTest/Sweep"), QStringLiteral("lan-results-probe"),
        [&](QWidget* parent) { return new LANResultSections(probe, previous, false, parent); }, widths);
    // Below the stacking width each card has the whole row.
    for (const int width : {480, 720, 1100}) {
        auto* sections = new LANResultSections(probe, previous, false);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(sections);
        window.resize(width, 2000);
        window.show();
        column->activate();
        EXPECT_EQ(sections->isStacked(), sections->width() < LANResultSections::stackBelow) << width;
        EXPECT_EQ(sections->isStacked(), width < 760) << width;
        auto* udp = sections->findChild<UDPQualityCard*>();
        ASSERT_TRUE(udp);
        EXPECT_EQ(udp->isStacked(), width < 560) << width;
    }
    const auto server = fx::openSpeedTest();
    sweepScreen(QStringLiteral("SpeedTest/Sweep"), QStringLiteral("lan-results-server"),
                [&](QWidget* parent) { return new LANResultSections(server, std::nullopt, true, parent); });
}

}  // namespace
}  // namespace kestrava::test
