#include <QTest>

#include "SpeedTest/Load/Views/Screen/Dashboard/LoadStatusStrip.hpp"
#include "SpeedTest/Load/Views/Screen/LoadScreenFixture.hpp"
#include "Support/Qt/VirtualDisplay.hpp"

namespace kestrava::testing {
namespace {

test::VirtualDisplay display;

using State = LoadTestModel::RunState;

class LoadScreenWalk : public LoadScreenFixture {
protected:
    void SetUp() override {
        if (display.name().empty() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the screen on";
        LoadScreenFixture::SetUp();
    }
    // Presses Tab until `target` has the focus, noting what it passes.
    bool tabTo(QWidget* target, std::vector<QWidget*>* passed = nullptr, int limit = 80) {
        for (int i = 0; i < limit; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (now == target) return true;
            if (passed && now) passed->push_back(now);
            QTest::keyClick(now ? now : screen.get(), Qt::Key_Tab);
            until([] { return true; });
        }
        return QApplication::focusWidget() == target;
    }
    static int indexOf(const std::vector<QWidget*>& passed, QWidget* w) {
        const auto it = std::find(passed.begin(), passed.end(), w);
        return it == passed.end() ? -1 : static_cast<int>(it - passed.begin());
    }
    void showActive(int width) {
        open({}, width);
        screen->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    }
};

TEST_F(LoadScreenWalk, KeyboardOnlyRunFromThePanelsToStartAndEscape) {
    model->addToTarget(-100000);
    showActive(1300);
    ASSERT_TRUE(until([&] { return screen->canStart(); }));
    auto* panel = screen->controlPanel();
    auto* normal = panel->normalPanel();
    panel->panelPicker()->button(0)->setFocus();
    std::vector<QWidget*> passed;
    ASSERT_TRUE(tabTo(startButton(), &passed));
    // Down the column in reading order.
    const int plus = indexOf(passed, normal->incrementButtons()[0]);
    const int reset = indexOf(passed, normal->resetButton());
    EXPECT_EQ(indexOf(passed, panel->panelPicker()->button(0)), 0);
    EXPECT_GT(plus, 0);
    EXPECT_GT(reset, plus);
    QTest::keyClick(normal->incrementButtons()[0], Qt::Key_Space);
    EXPECT_EQ(model->normalTarget(), 2000);
    normal->resetButton()->setFocus();
    QTest::keyClick(normal->resetButton(), Qt::Key_Space);
    EXPECT_EQ(model->normalTarget(), 10000);
    QTest::keyClick(normal->incrementButtons()[0], Qt::Key_Space);
    model->addToTarget(-100000);

    startButton()->setFocus();
    QTest::keyClick(startButton(), Qt::Key_Space);
    EXPECT_EQ(startTitle(), "Parar");
    ASSERT_TRUE(until([&] { return model->state() == State::running; }, 60s));
    // Esc from anywhere in the window stops the run.
    screen->targetCard()->refreshButton()->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen.get(), Qt::Key_Escape);
    ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
    EXPECT_EQ(startTitle(), "Novo teste");
}

TEST_F(LoadScreenWalk, ReturnCommitsTheTypedLevelAndTheScreenResizesAcross900InBothAppearances) {
    model->setPanelMode(LoadPanelMode::expert);
    showActive(1300);
    auto* level = screen->controlPanel()->expertPanel()->levelControl();
    screen->controlPanel()->panelPicker()->button(1)->setFocus();
    ASSERT_TRUE(tabTo(level->field()));
    level->field()->selectAll();
    QTest::keyClicks(level->field(), "2.500");
    QTest::keyClick(level->field(), Qt::Key_Return);
    EXPECT_EQ(model->settings().connections, 2500);
    EXPECT_EQ(level->field()->text(), "2.500");
    // Leaving the field commits too.
    level->field()->selectAll();
    QTest::keyClicks(level->field(), "300");
    QTest::keyClick(level->field(), Qt::Key_Tab);
    EXPECT_EQ(model->settings().connections, 300);
    // Tab goes on through the step buttons, and Space steps the level.
    const auto& steps = level->stepButtons();
    EXPECT_EQ(QApplication::focusWidget(), steps[0]);
    ASSERT_TRUE(tabTo(steps[5]));
    QTest::keyClick(steps[5], Qt::Key_Space);
    EXPECT_EQ(model->settings().connections, 1300);

    for (const int width : {700, 1300, 880, 1000}) {
        screen->resize(width, 1000);
        ASSERT_TRUE(until([&] { return screen->workArea()->width() > 0; }));
        // The arrangement follows the work area's width once it is laid out.
        EXPECT_TRUE(until([&] { return screen->isSideBySide() == (screen->workArea()->width() >= 900); })) << width;
        // Nothing of the panel overlaps the dashboard.
        const QRect panelBox(screen->controlPanel()->mapTo(screen->workArea(), QPoint()),
                             screen->controlPanel()->size());
        const QRect dashBox(screen->dashboardSlot()->mapTo(screen->workArea(), QPoint()),
                            screen->dashboardSlot()->size());
        EXPECT_FALSE(panelBox.intersects(dashBox)) << width;
        for (const Appearance a : {Appearance::light, Appearance::dark}) {
            Theme::apply(*screen, a);
            // What the new appearance posts is handled before the picture.
            until([] { return true; });
            test::saveScreenshot(screen->grab().toImage(), "LoadTestViewWalk", QString("expert-%1").arg(width), a);
        }
        Theme::apply(*screen, Appearance::light);
    }
}

// Stacked, by keyboard alone: Space on the panel's start at the foot of the
// page, then the stop beside the status, in view, reached by Tab before the
// panel (the reading order of the stacked page) and pressed with Space.
TEST_F(LoadScreenWalk, StackedRunIsStoppedFromBesideTheStatus) {
    quietExpert(10);
    for (const Appearance a : {Appearance::light, Appearance::dark}) {
        showActive(720);
        Theme::apply(*screen, a);
        ASSERT_TRUE(until([&] { return screen->canStart(); }));
        ASSERT_TRUE(until([&] { return !screen->isSideBySide(); }));
        auto* panel = screen->controlPanel();
        panel->panelPicker()->button(1)->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(tabTo(startButton()));
        QTest::keyClick(startButton(), Qt::Key_Space);
        ASSERT_TRUE(until([&] { return model->state() == State::running; }, 60s));
        auto* near = screen->runStopButton();
        QWidget* viewport = screen->viewport();
        const auto inView = [&](const QWidget* w) {
            return w->isVisible() && viewport->rect().contains(QRect(w->mapTo(viewport, QPoint()), w->size()));
        };
        ASSERT_TRUE(until([&] { return inView(near); })) << "the stop beside the status is out of view";

        // Once round the whole chain from the target card.
        screen->targetCard()->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> passed;
        for (int i = 0; i < 120; ++i) {
            QWidget* now = QApplication::focusWidget();
            ASSERT_TRUE(now) << "the focus got lost";
            if (std::find(passed.begin(), passed.end(), now) != passed.end()) break;
            passed.push_back(now);
            QTest::keyClick(now, Qt::Key_Tab);
            until([] { return true; }, 5ms);
        }
        const int stop = indexOf(passed, near);
        ASSERT_GE(stop, 0) << "Tab never reaches the stop beside the status";
        const int level = indexOf(passed, panel->expertPanel()->levelControl()->field());
        ASSERT_GE(level, 0);
        EXPECT_LT(stop, level) << "stacked, the dashboard's controls come before the panel's";
        EXPECT_LT(stop, indexOf(passed, startButton()));

        ASSERT_TRUE(tabTo(near));
        EXPECT_TRUE(until([&] { return inView(near); }));
        until([] { return true; }, 50ms);
        test::saveScreenshot(screen->grab().toImage(), "LoadTestViewWalk", "stacked-run-stop-focused", a);
        QTest::keyClick(near, Qt::Key_Space);
        ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
        EXPECT_FALSE(near->isVisible());
        EXPECT_TRUE(QApplication::focusWidget()) << "the focus went with the stop";
        EXPECT_EQ(startTitle(), "Novo teste");
        screen.reset();
    }
}

// Side by side in a window 900 px tall, by keyboard alone: Space on the
// Expert panel's start far down the page, then the status comes into view
// with a stop beside it, the next stop after the panel's on Tab, pressed
// with Space.
TEST_F(LoadScreenWalk, SideBySideExpertRunIsStoppedFromBesideTheStatus) {
    quietExpert(10);
    for (const Appearance a : {Appearance::light, Appearance::dark}) {
        showActive(1100);
        Theme::apply(*screen, a);
        ASSERT_TRUE(until([&] { return screen->canStart(); }));
        ASSERT_TRUE(until([&] { return screen->isSideBySide(); }));
        auto* panel = screen->controlPanel();
        panel->panelPicker()->button(1)->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(tabTo(startButton()));
        QWidget* viewport = screen->viewport();
        const auto inView = [&](const QWidget* w) {
            return w->isVisible() && viewport->rect().contains(QRect(w->mapTo(viewport, QPoint()), w->size()));
        };
        ASSERT_TRUE(until([&] { return inView(startButton()); })) << "Tab did not bring the panel's start into view";
        auto* near = screen->runStopButton();
        EXPECT_FALSE(near->isVisible());
        QTest::keyClick(startButton(), Qt::Key_Space);
        ASSERT_TRUE(until([&] { return model->state() == State::running; }, 60s));
        auto* strip = screen->dashboard()->statusStrip();
        ASSERT_TRUE(until([&] { return inView(near) && inView(strip->title()); }))
            << "the status and a stop beside it are out of view";
        EXPECT_FALSE(inView(startButton())) << "two stops in view";

        ASSERT_TRUE(tabTo(near, nullptr, 3)) << "the stop beside the status is not next after the panel's";
        EXPECT_TRUE(inView(near));
        until([] { return true; }, 50ms);
        test::saveScreenshot(screen->grab().toImage(), "LoadTestViewWalk", "side-by-side-run-stop-focused", a);
        QTest::keyClick(near, Qt::Key_Space);
        ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
        EXPECT_FALSE(near->isVisible());
        EXPECT_TRUE(QApplication::focusWidget()) << "the focus went with the stop";
        EXPECT_EQ(startTitle(), "Novo teste");
        screen.reset();
    }
}

}  // namespace
}  // namespace kestrava::testing
