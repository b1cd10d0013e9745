#include "DesignSystem/Runtime/ScreenTask.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// One application per test, gone before the process exits.
struct App {
    int argc = 1;
    char name[6] = "tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    App() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
};

// Runs the event loop until `done` or a generous time-out.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(ScreenTask, StartsOnShowStopsOnHideAndRestartsOnANewKey) {
    App app;
    QWidget screen;
    std::vector<std::string> log;
    int ticks = 0;
    std::function<void(ScreenTask::Run)> tick;
    auto* task = new ScreenTask(screen, [&](ScreenTask::Run run) {
        log.push_back("start " + std::to_string(run.generation()));
        tick = [&](ScreenTask::Run r) {
            ++ticks;
            r.sleep(5ms, tick);
        };
        run.sleep(5ms, tick);
    });
    task->setKey("eth0");
    EXPECT_FALSE(task->isActive()) << "nothing runs before the screen shows";
    EXPECT_EQ(task->starts(), 0);

    screen.show();
    EXPECT_TRUE(task->isActive());
    ASSERT_TRUE(spinUntil([&] { return ticks >= 3; }));

    screen.hide();
    EXPECT_FALSE(task->isActive());
    const int stoppedAt = ticks;
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 60) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ticks, stoppedAt) << "a hidden screen's steps never run";

    task->setKey("wlan0");
    EXPECT_EQ(task->starts(), 1) << "a new key while hidden only waits for the next show";
    screen.show();
    EXPECT_EQ(task->starts(), 2);
    task->setKey("wlan0");
    EXPECT_EQ(task->starts(), 2) << "the same key changes nothing";
    task->setKey("eth1");
    EXPECT_EQ(task->starts(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"start 1", "start 3", "start 5"}));
    ASSERT_TRUE(spinUntil([&] { return ticks > stoppedAt + 2; }));
}

TEST(ScreenTask, AStepOfAGoneScreenNeverRuns) {
    App app;
    bool ran = false;
    std::optional<ScreenTask::Run> kept;
    {
        auto screen = std::make_unique<QWidget>();
        new ScreenTask(*screen, [&](ScreenTask::Run run) {
            kept = run;
            run.sleep(1ms, [&](ScreenTask::Run) { ran = true; });
        });
        screen->show();
    }
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isCancelled());
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 40) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(ran);
    kept->sleep(1ms, [&](ScreenTask::Run) { ran = true; });  // no owner left: nothing is scheduled
    while (wait.elapsed() < 80) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kestrava
