// The editions page at the four widths in light, dark and switched to dark,
// with the probes of the loopback world found.
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "DesignSystem/Theme.hpp"
#include "Support/Qt/OffscreenRender.hpp"

#include "SpeedTest/Views/Editions/EditionsFixture.hpp"
#include "SpeedTest/Views/SweepSupport.hpp"

namespace kestrava::test {
namespace {

TEST_F(EditionsTest, EveryWidthInBothAppearances) {
    startPeers({edition, real, versionless});
    auto& page = makeView({{ProbePackage::windows, 12'345'678}, {ProbePackage::linux, 9'876'543}}, {});
    host->layOut();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 3 && lan->probeDetails().count(real); }));
    const auto options = wholePage([&](QWidget& screen) {
        waitUntil([&] { return static_cast<ProbeDownloadsView&>(screen).rows().size() == 3; });
    });
    sweepScreen(
        QStringLiteral("SpeedTest/Sweep"), QStringLiteral("editions"),
        [&](QWidget* parent) {
            return new ProbeDownloadsView(*lan, *updates, *selection,
                                          {{ProbePackage::windows, 12'345'678}, {ProbePackage::linux, 9'876'543}}, {},
                                          {}, parent);
        },
        options);
}

// The "Salvar…" symbols take the text colour of the window's appearance, in a
// window dark from the start and after a switch back to light.
TEST_F(EditionsTest, SaveSymbolsFollowTheAppearance) {
    auto ink = [](const QIcon& icon) { return test::iconInk(icon).lightnessF(); };
    QWidget window;
    Theme::apply(window, Appearance::dark);
    auto* column = new QVBoxLayout(&window);
    auto* page =
        new ProbeDownloadsView(*lan, *updates, *selection, {{ProbePackage::linux, 9'876'543}}, {}, {}, &window);
    column->addWidget(page);
    window.resize(900, 700);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(page->saveButtons().empty());
    EXPECT_GT(ink(page->saveButtons().front().second->icon()), 0.6);
    Theme::apply(window, Appearance::light);
    QCoreApplication::processEvents();
    EXPECT_LT(ink(page->saveButtons().front().second->icon()), 0.4);
}

}  // namespace
}  // namespace kestrava::test
