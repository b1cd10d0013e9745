#include <QTest>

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

}  // namespace
}  // namespace kestrava::testing
