#include "Platform/AtomicFile.hpp"
#include "Platform/Folders.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/ThreadName.hpp"
#include "Platform/UptimeClock.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/TempFolder.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <pthread.h>
#include <thread>

using namespace kestrava;
using kestrava::testing::TempFolder;

TEST(ThreadName, ShortensForTheKernelAndKeepsTheFullName) {
    struct Case {
        const char* full;
        const char* kernel;
    };
    const Case cases[] = {
        {"Kestrava.probe.accept", "probe.accept"},
        {"Kestrava.probe.udp.send", "probe.udp.send"},
        {"Kestrava.probe.reactor.12", "probe.reacto.12"},
        {"Kestrava.probe.counters", "probe.counters"},
        {"Kestrava.load.echo.rx", "load.echo.rx"},
        {"Kestrava.probe.origem.controle", "probe.origem.co"},
        {"short", "short"},
    };
    for (const auto& c : cases) {
        auto k = kernelThreadName(c.full);
        EXPECT_EQ(k, c.kernel) << c.full;
        EXPECT_LE(k.size(), 15u);
    }
    std::thread t([] {
        setCurrentThreadName("Kestrava.probe.reactor.3");
        EXPECT_EQ(currentThreadName(), "Kestrava.probe.reactor.3");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        EXPECT_STREQ(name, "probe.reactor.3");
    });
    t.join();
}

TEST(UptimeClock, IsMonotonic) {
    auto a = uptimeNanoseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto b = uptimeNanoseconds();
    EXPECT_GE(b - a, 2'000'000u);
    // The chrono clock reads the same clock.
    const auto c = nanosecondsOf(UptimeClock::now());
    EXPECT_GE(c, b);
    EXPECT_LT(c - b, 1'000'000'000u);
}

TEST(UptimeClock, SecondsFromSettingsBecomeDurationsSafely) {
    using namespace std::chrono_literals;
    struct Case {
        double seconds;
        Duration expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& c : {Case{1.5, 1500ms}, Case{0, 0ns}, Case{-3, 0ns}, Case{nan, 0ns}, Case{1e-9, 1ns},
                          Case{inf, Duration::max()}, Case{1e300, Duration::max()}})
        EXPECT_EQ(durationFromSeconds(c.seconds), c.expected) << c.seconds;
    EXPECT_DOUBLE_EQ(secondsOf(2500ms), 2.5);
    // A wait stays small enough to add to any instant of the clock.
    EXPECT_EQ(waitFromSeconds(1e300), durationFromSeconds(1e9));
    EXPECT_EQ(waitFromSeconds(nan), 0ns);
    EXPECT_EQ(waitFromSeconds(0.25), 250ms);
    EXPECT_EQ(nanosecondsOf(instantFromNanoseconds(123456789)), 123456789u);
}

TEST(Folders, FollowTheXdgVariables) {
    setenv("XDG_DATA_HOME", "/x/data", 1);
    setenv("XDG_STATE_HOME", "/x/state", 1);
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(Folders::data(), "/x/data/Kestrava");
    EXPECT_EQ(Folders::logs(), "/x/state/Kestrava Probe");
    EXPECT_EQ(Folders::config(), "/x/config/Kestrava");
    // A relative value is ignored, as the XDG rules say.
    setenv("HOME", "/home/u", 1);
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(Folders::data(), "/home/u/.local/share/Kestrava");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(Folders::logs(), "/home/u/.local/state/Kestrava Probe");
}

TEST(AtomicFile, WritesReadsAndSetsAsideWithoutOverwriting) {
    TempFolder dir;
    auto file = dir / "sub" / "a.json";
    AtomicFile::write(file, "one");
    EXPECT_EQ(AtomicFile::read(file), "one");
    AtomicFile::write(file, "two");
    EXPECT_EQ(AtomicFile::read(file), "two");
    EXPECT_EQ(AtomicFile::setAside(file), dir / "sub" / "a.json.bad");
    AtomicFile::write(file, "three");
    EXPECT_EQ(AtomicFile::setAside(file), dir / "sub" / "a.json.bad.1");
    // The same bytes again reuse the earlier copy.
    EXPECT_EQ(AtomicFile::setAside(file), dir / "sub" / "a.json.bad.1");
    EXPECT_EQ(AtomicFile::read(dir / "sub" / "a.json.bad"), "two");
    EXPECT_EQ(AtomicFile::read(dir / "sub" / "a.json.bad.1"), "three");
    EXPECT_FALSE(AtomicFile::read(dir / "missing"));
    // No temporary file is left behind.
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator(dir / "sub")) (void)e, ++count;
    EXPECT_EQ(count, 3);
}

TEST(UserDefaults, KeepsTypedValuesAcrossInstances) {
    TempFolder dir;
    auto file = dir / "defaults.json";
    {
        UserDefaults d(file);
        EXPECT_TRUE(d.set("probe.welcomeCompleted", true));
        EXPECT_TRUE(d.set("speedtest.lan.duration", 10));
        EXPECT_TRUE(d.set("speedtest.lan.udp.rateMbps", 2.5));
        EXPECT_TRUE(d.set("selectedInterface", "eth0"));
        EXPECT_TRUE(d.setData("probe.recentTests", std::string("[1,2]\n\0x", 8)));
        EXPECT_FALSE(d.set("bad", std::nan("")));
    }
    UserDefaults d(file);
    EXPECT_EQ(d.boolean("probe.welcomeCompleted"), true);
    EXPECT_EQ(d.integer("speedtest.lan.duration"), 10);
    EXPECT_EQ(d.doubleValue("speedtest.lan.duration"), 10.0);
    EXPECT_EQ(d.doubleValue("speedtest.lan.udp.rateMbps"), 2.5);
    EXPECT_EQ(d.integer("speedtest.lan.udp.rateMbps"), std::nullopt);
    EXPECT_EQ(d.string("selectedInterface"), "eth0");
    auto data = d.data("probe.recentTests");
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), std::string("[1,2]\n\0x", 8));
    EXPECT_EQ(d.string("probe.welcomeCompleted"), std::nullopt);  // another kind
    EXPECT_FALSE(d.contains("bad"));
    EXPECT_TRUE(d.remove("selectedInterface"));
    EXPECT_FALSE(UserDefaults(file).contains("selectedInterface"));
}

TEST(UserDefaults, ReadsAnIntegerOnlyWhenItFitsTheSignedRange) {
    TempFolder dir;
    auto file = dir / "defaults.json";
    {
        std::ofstream(file) << R"({"max":9223372036854775807,"over":9223372036854775808,)"
                            << R"("top":18446744073709551615,"min":-9223372036854775808,"whole":4.0,"huge":1e19})";
    }
    UserDefaults d(file);
    EXPECT_EQ(d.integer("max"), INT64_MAX);
    EXPECT_EQ(d.integer("min"), INT64_MIN);
    EXPECT_EQ(d.integer("whole"), 4);
    // Refused rather than read back as a negative number.
    EXPECT_EQ(d.integer("over"), std::nullopt);
    EXPECT_EQ(d.integer("top"), std::nullopt);
    EXPECT_EQ(d.integer("huge"), std::nullopt);
    EXPECT_EQ(d.doubleValue("top"), 18446744073709551615.0);
}

TEST(UserDefaults, SetsAsideAnUndecodableFileAndStartsEmpty) {
    TempFolder dir;
    auto file = dir / "defaults.json";
    { std::ofstream(file) << "{not json"; }
    UserDefaults d(file);
    EXPECT_FALSE(d.contains("x"));
    EXPECT_EQ(AtomicFile::read(dir / "defaults.json.bad"), "{not json");
    EXPECT_TRUE(d.set("x", 1));
    EXPECT_EQ(UserDefaults(file).integer("x"), 1);
    EXPECT_EQ(AtomicFile::read(dir / "defaults.json.bad"), "{not json");
}

TEST(QueueExecutor, RunsJobsPostedFromOtherThreadsInOrder) {
    QueueExecutor main;
    std::vector<int> seen;
    std::thread t([&] {
        for (int i = 0; i < 3; ++i) main.post([&seen, i] { seen.push_back(i); });
    });
    t.join();
    main.post([&] { main.post([&] { seen.push_back(9); }); });
    EXPECT_EQ(main.drain(), 5);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 9}));
}

TEST(QueueExecutor, RunsTimedJobsInOrderAsTheClockAdvances) {
    using namespace std::chrono_literals;
    QueueExecutor main;
    std::vector<std::string> seen;
    main.postAfter(3000ms, [&] { seen.push_back("3s"); });
    main.postAfter(500ms, [&] {
        seen.push_back("0.5s");
        main.postAfter(1000ms, [&] { seen.push_back("1.5s"); });
    });
    main.post([&] { seen.push_back("now"); });
    EXPECT_EQ(main.advance(1000ms), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"now", "0.5s"}));
    EXPECT_EQ(main.advance(2000ms), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"now", "0.5s", "1.5s", "3s"}));
    EXPECT_EQ(main.now(), 3000ms);
    EXPECT_EQ(main.pendingTimed(), 0u);
}

TEST(RunLoopExecutor, ServesJobsFromOtherThreadsUntilStopped) {
    using namespace std::chrono_literals;
    RunLoopExecutor loop;
    std::vector<int> seen;
    std::thread poster([&] {
        loop.post([&] { seen.push_back(1); });
        loop.postAfter(20ms, [&] {
            seen.push_back(2);
            loop.stop();
        });
    });
    loop.run();
    poster.join();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}
