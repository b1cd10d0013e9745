#include "DesignSystem/Runtime/QtMainExecutor.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <thread>
#include <vector>

namespace kestrava {
namespace {

using namespace std::chrono_literals;

TEST(QtMainExecutor, RunsJobsOnTheEventLoopThreadInOrderAndAfterTheirDelay) {
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QtMainExecutor executor;
    QThread* mainThread = QThread::currentThread();
    std::vector<std::string> ran;
    bool allOnMain = true;
    auto note = [&](std::string what) {
        allOnMain = allOnMain && QThread::currentThread() == mainThread;
        ran.push_back(std::move(what));
    };

    std::thread other([&] {
        executor.postAfter(60ms, [&] {
            note("late");
            QCoreApplication::quit();
        });
        executor.postAfter(20ms, [&] { note("soon"); });
        executor.post([&] { note("now"); });
    });
    other.join();
    QTimer::singleShot(5000, [] { QCoreApplication::quit(); });  // a safety net
    app.exec();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "soon", "late"}));
    EXPECT_TRUE(allOnMain);
}

}  // namespace
}  // namespace kestrava
