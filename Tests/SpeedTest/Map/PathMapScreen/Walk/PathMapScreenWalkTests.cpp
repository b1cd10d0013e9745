#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "SpeedTest/Map/PathMapScreen/PathMapScreenFixture.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapDetails.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapDiagram.hpp"
#include "Support/Qt/TabWalk.hpp"
#include "Support/Qt/VirtualDisplay.hpp"

namespace kestrava::testing {
namespace {

test::VirtualDisplay display;

using PathMapScreenWalk = PathMapScreenFixture;

TEST_F(PathMapScreenWalk, KeyboardOnlyAtSixHundredPixelsInTheDark) {
    if (display.name().empty() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the screen on";
    open();
    Theme::apply(*screen, Appearance::dark);
    screen->resize(600, 900);
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get(), 10000));
    ASSERT_TRUE(until([&] { return screen->mapButton()->isEnabled(); }));

    ASSERT_TRUE(test::tabTo(*screen, screen->picker(), 30)) << "Tab never reached the probe picker";
    ASSERT_TRUE(test::tabTo(*screen, screen->mapButton(), 30)) << "Tab never reached the map button";
    QTest::keyClick(screen->mapButton(), Qt::Key_Return);
    ASSERT_TRUE(model->isRunning());
    ASSERT_TRUE(until([&] { return !model->isRunning(); }, 60s));
    ASSERT_TRUE(screen->section()) << model->errorMessage().value_or("");

    auto* disclosure = screen->section()->disclosure();
    ASSERT_TRUE(test::tabTo(*screen, disclosure, 30)) << "Tab never reached the details";
    QTest::keyClick(disclosure, Qt::Key_Space);
    EXPECT_FALSE(screen->section()->showsDetails());
    QTest::keyClick(disclosure, Qt::Key_Space);
    EXPECT_TRUE(screen->section()->showsDetails());
    for (int i = 0; i < 4; ++i) QApplication::processEvents();

    for (const int width : {600, 1100}) {
        screen->resize(width, 1000);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        for (const Appearance a : {Appearance::dark, Appearance::light}) {
            Theme::apply(*screen, a);
            QApplication::processEvents();
            test::saveScreenshot(screen->grab().toImage(), "PathMapScreen", QString("walk-%1").arg(width), a);
        }
        // Nothing wider than the window: the page never scrolls sideways.
        EXPECT_LE(screen->column()->width(), screen->viewport()->width()) << width;
        // The row's controls stand side by side without overlapping.
        std::vector<QRect> parts;
        for (QWidget* w : std::initializer_list<QWidget*>{screen->picker(), screen->tag(), screen->mapButton()})
            if (w && w->isVisible()) parts.emplace_back(w->mapTo(screen.get(), QPoint()), w->size());
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j) EXPECT_FALSE(parts[i].intersects(parts[j])) << width;
    }
}

TEST_F(PathMapScreenWalk, TheStripScrollsSidewaysOnlyWhenWiderThanTheNarrowPage) {
    if (display.name().empty() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the screen on";
    open();
    screen->resize(600, 900);
    ASSERT_TRUE(until([&] { return screen->mapButton()->isEnabled(); }));
    screen->startMapping();
    ASSERT_TRUE(until([&] { return !model->isRunning(); }, 60s));
    ASSERT_TRUE(screen->section());
    auto* strip = screen->section()->strip();
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_LE(screen->section()->width(), screen->viewport()->width());
    const bool wide = screen->section()->diagram()->naturalWidth() > strip->viewport()->width();
    EXPECT_EQ(strip->horizontalScrollBar()->maximum() > 0, wide);
}

}  // namespace
}  // namespace kestrava::testing
