#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Results/Records.hpp"
#include "Support/TempFolder.hpp"

using namespace kestrava;
using namespace kestrava::testing;

// The shared store comes back to the main thread through the Qt event loop.
TEST(SharedSpeedHistory, RunsOnTheQtEventLoop) {
    TempFolder folder;
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string old = saved ? saved : "";
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    auto& history = SpeedHistory::shared();
    EXPECT_EQ(&history, &SpeedHistory::shared());
    EXPECT_EQ(history.folderURL(), folder / "Kestrava");
    bool loaded = false;
    history.loadIfNeeded([&] { loaded = true; });
    QElapsedTimer clock;
    clock.start();
    while (!loaded && clock.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(loaded);

    int changes = 0;
    QObject::connect(&history, &SpeedHistory::resultsChanged, [&] { ++changes; });
    history.add(minimalRecord(1));
    EXPECT_EQ(changes, 1);
    history.waitForFileWork();
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::filesystem::exists(folder / "Kestrava" / "speedtest-history.json"));
    EXPECT_FALSE(history.lastError());

    if (saved)
        setenv("XDG_DATA_HOME", old.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
