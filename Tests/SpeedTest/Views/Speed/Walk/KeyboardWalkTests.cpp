#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/SpeedGauge.hpp"
#include "SpeedTest/Views/Speed/InternetScreen.hpp"
#include "SpeedTest/Views/Speed/MethodNote.hpp"
#include "SpeedTest/Views/Speed/SpeedHeroCard.hpp"
#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"
#include "SpeedTest/Views/Speed/ThroughputChart.hpp"
#include "Support/Qt/LayoutSettle.hpp"
#include "Support/Qt/VirtualDisplay.hpp"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kestrava::test {
namespace {

VirtualDisplay display;

TEST(InternetSpeedViewWalk, TabCtrlRAndSpaceAtThreeWidths) {
    if (display.name().empty() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the screen on";
    testing::FakeFastService service;
    Screen s(service.settings());
    auto& view = *s.view;
    view.resize(1400, 1200);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, 10000));

    // Tab reaches the start button.
    bool reached = false;
    for (int i = 0; i < 12 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
        reached = QApplication::focusWidget() == view.startButton();
    }
    ASSERT_TRUE(reached) << "Tab never reached the start button";
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(view, a);
        QApplication::processEvents();
        saveScreenshot(view.grab().toImage(), "SpeedTest", "walk-focus-start", a);
    }

    // Ctrl+R starts, and stops.
    QTest::keyClick(view.startButton(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(s.spinUntil([&] { return s.model->isRunning(); }, 10s));
    ASSERT_TRUE(s.spinUntil([&] { return s.model->live().phase == SpeedPhase::download; }));
    QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(s.spinUntil([&] { return !s.model->isRunning(); }));
    EXPECT_TRUE(s.model->wasCancelled());

    // Space on the disclosure opens "Como medimos".
    auto* toggle = view.methodNote()->toggle();
    toggle->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    QTest::keyClick(toggle, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(view.methodNote()->isExpanded());
    EXPECT_TRUE(view.methodNote()->text()->isVisible());

    for (int width : {1400, 700, 480}) {
        for (auto a : {Appearance::light, Appearance::dark}) {
            Theme::apply(view, a);
            view.resize(width, 1300);
            EXPECT_TRUE(settleLayout(view)) << width;
            saveScreenshot(view.grab().toImage(), "SpeedTest", QString("walk-%1").arg(width), a);
        }
        EXPECT_TRUE(overlaps<MetricTile>(view).empty()) << width;
        // The hero card's parts never overlap one another.
        auto* hero = view.hero();
        const QRect gauge(hero->gauge()->mapTo(hero, QPoint(0, 0)), hero->gauge()->size());
        const QRect chart(hero->chart()->mapTo(hero, QPoint(0, 0)), hero->chart()->size());
        EXPECT_FALSE(gauge.intersects(chart)) << width;
        EXPECT_EQ(hero->isStacked(), width < 700 + 60) << width;
        // Nothing wider than the window: no sideways scrolling.
        EXPECT_LE(view.column()->width(), view.viewport()->width()) << width;
    }
}

}  // namespace
}  // namespace kestrava::test
