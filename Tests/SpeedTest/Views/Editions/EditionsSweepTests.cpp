// The editions page at the four widths in light, dark and switched to dark,
// with the probes of the loopback world found.
#include <gtest/gtest.h>

#include "SpeedTest/Views/Editions/EditionsFixture.hpp"
#include "Support/Qt/ScreenSweep.hpp"

namespace kestrava::test {
namespace {

TEST_F(EditionsTest, EveryWidthInBothAppearances) {
    startPeers({edition, real, versionless});
    auto& page = makeView({{ProbePackage::windows, 12'345'678}, {ProbePackage::linux, 9'876'543}}, {});
    host->layOut();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 3 && lan->probeDetails().count(real); }));
    SweepOptions options;
    options.prepare = [&](QWidget& screen) {
        waitUntil([&] { return static_cast<ProbeDownloadsView&>(screen).rows().size() == 3; });
    };
    sweepScreen(
        QStringLiteral("SpeedTest/Sweep"), QStringLiteral("editions"),
        [&](QWidget* parent) {
            return new ProbeDownloadsView(*lan, *updates, *selection,
                                          {{ProbePackage::windows, 12'345'678}, {ProbePackage::linux, 9'876'543}},
                                          {}, {}, parent);
        },
        options);
}

}  // namespace
}  // namespace kestrava::test
