#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/SpeedGauge.hpp"
#include "SpeedTest/Views/Speed/InternetScreen.hpp"
#include "SpeedTest/Views/Speed/MethodNote.hpp"
#include "SpeedTest/Views/Speed/SpeedHeroCard.hpp"
#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"
#include "SpeedTest/Views/Speed/ThroughputChart.hpp"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrava::test {
namespace {

// An X server of the binary's own, started before the QApplication so that the
// screens run on a real display (xcb) and take real keyboard focus. Listing
// the tests starts nothing.
class VirtualDisplay {
public:
    VirtualDisplay() {
        std::ifstream cmdline("/proc/self/cmdline");
        const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (args.find("--gtest_list_tests") != std::string::npos) return;
        const char* xvfb = "/usr/bin/Xvfb";
        if (::access(xvfb, X_OK) != 0) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> argv{"Xvfb", "-displayfd", fd, "-screen", "0", "1600x1400x24", "-nolisten", "tcp"};
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        if (::posix_spawn(&pid_, xvfb, nullptr, nullptr, raw.data(), environ) != 0) pid_ = 0;
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        for (int i = 0; pid_ && i < 100 && ::poll(&p, 1, 100) >= 0; ++i) {
            if (!(p.revents & POLLIN)) continue;
            char c = 0;
            if (::read(fds[0], &c, 1) <= 0 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        ::setenv("DISPLAY", name_.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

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
            for (int i = 0; i < 4; ++i) QApplication::processEvents();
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
