#include "Platform/Threads/ThreadTracker.hpp"

#include "Platform/ThreadName.hpp"
#include "Platform/Threads/QualityOfService.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>
#include <pthread.h>
#include <semaphore>
#include <string>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ThreadTracker, WaitingWithNoThreadReturnsAtOnce) {
    ThreadTracker tracker;
    auto start = Clock::now();
    EXPECT_TRUE(tracker.waitAll(3s));
    EXPECT_LT(Clock::now() - start, 1s);
}

TEST(ThreadTracker, ThreadsGetTheirNamesStackAndCountWhileRunning) {
    ThreadTracker tracker;
    std::binary_semaphore release(0);
    std::string fullName;
    char kernelName[32] = {};
    std::size_t stack = 0;
    std::latch inside(1);
    tracker.spawn("Kestrava.probe.reactor.12", QualityOfService::userInitiated, [&] {
        fullName = currentThreadName();
        pthread_getname_np(pthread_self(), kernelName, sizeof kernelName);
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        inside.count_down();
        release.acquire();
    });
    inside.wait();
    EXPECT_EQ(tracker.running(), 1);
    EXPECT_FALSE(tracker.waitAll(50ms));
    release.release();
    EXPECT_TRUE(tracker.waitAll(5s));
    EXPECT_EQ(tracker.running(), 0);
    EXPECT_EQ(fullName, "Kestrava.probe.reactor.12");
    EXPECT_EQ(std::string(kernelName), kernelThreadName("Kestrava.probe.reactor.12"));
#if defined(__SANITIZE_THREAD__)
    EXPECT_GE(stack, ThreadTracker::stackSize);  // the race detector adds its own room
#else
    EXPECT_EQ(stack, ThreadTracker::stackSize);
#endif
}

TEST(ThreadTracker, AThreadThatNeverEndsMakesTheWaitFailAfterItsTime) {
    ThreadTracker tracker;
    std::binary_semaphore release(0);
    tracker.spawn("Kestrava.probe.conn", QualityOfService::userInitiated, [&] { release.acquire(); });
    auto start = Clock::now();
    EXPECT_FALSE(tracker.waitAll(300ms));
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, 290ms);
    release.release();
    EXPECT_TRUE(tracker.waitAll(5s));
}

// The unbounded wait must not overflow into a deadline already passed, and a
// negative one is no wait at all.
TEST(ThreadTracker, TheLongestAndNegativeWaitsAreBounded) {
    ThreadTracker tracker;
    std::binary_semaphore release(0);
    tracker.spawn("Kestrava.probe.conn", QualityOfService::userInitiated, [&] { release.acquire(); });
    EXPECT_FALSE(tracker.waitAll(-1s));
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release.release();
    });
    EXPECT_TRUE(tracker.waitAll(Duration::max()));
    releaser.join();
}

// Many short threads ending around the moment the waiter goes to sleep: a
// lost wake-up would leave waitAll sleeping until its 30 s limit.
TEST(ThreadTracker, ThreadsEndingDuringTheWaitWakeIt) {
    for (int round = 0; round < 50; ++round) {
        ThreadTracker tracker;
        for (int i = 0; i < 8; ++i)
            tracker.spawn("Kestrava.probe.tcp." + std::to_string(i), QualityOfService::userInitiated,
                          [i] { std::this_thread::sleep_for(std::chrono::microseconds(50 * i)); });
        auto start = Clock::now();
        ASSERT_TRUE(tracker.waitAll(30s));
        ASSERT_LT(Clock::now() - start, 10s);
        ASSERT_EQ(tracker.running(), 0);
    }
}

TEST(ThreadTracker, StopTokenBodiesEndWhenTheFlagIsSet) {
    auto stop = std::make_shared<StopFlag>();
    ThreadTracker tracker(stop);
    std::atomic<int> passes{0};
    for (int i = 0; i < 3; ++i)
        tracker.spawn("Kestrava.probe.counters", QualityOfService::utility, [&](std::stop_token token) {
            while (!token.stop_requested()) {
                ++passes;
                std::this_thread::sleep_for(1ms);
            }
        });
    EXPECT_FALSE(tracker.waitAll(50ms));
    stop->set();
    EXPECT_TRUE(tracker.waitAll(5s));
    EXPECT_GT(passes.load(), 0);
}

TEST(ThreadTracker, DestructionStopsAndJoinsEveryThread) {
    std::atomic<bool> ended{false};
    {
        ThreadTracker tracker;
        tracker.spawn("Kestrava.probe.udp", QualityOfService::userInteractive, [&](std::stop_token token) {
            while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(20ms);
            ended = true;
        });
    }
    EXPECT_TRUE(ended.load());
}

// A body can hold the last owner of its own tracker (a connection whose reader
// thread drops the connection): the tracker then ends on that thread, which
// must still mark itself finished without touching the freed tracker.
TEST(ThreadTracker, ATrackerDestroyedOnItsOwnThreadEndsCleanly) {
    for (int round = 0; round < 20; ++round) {
        auto tracker = std::make_shared<ThreadTracker>();
        std::binary_semaphore go{0};
        std::atomic<bool> released{false};
        ThreadTracker* raw = tracker.get();
        raw->spawn("Kestrava.probe.conn", QualityOfService::userInitiated, [&go, &released, held = tracker]() mutable {
            go.acquire();
            held.reset();  // the last owner: the tracker ends here
            released = true;
        });
        tracker.reset();
        go.release();
        for (int i = 0; i < 500 && !released.load(); ++i) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(released.load());
        std::this_thread::sleep_for(2ms);  // let the detached thread return
    }
}

TEST(ThreadTracker, AnExceptionEndsOnlyItsThread) {
    ThreadTracker tracker;
    tracker.spawn("Kestrava.probe.conn", QualityOfService::userInitiated, [] { throw std::runtime_error("falhou"); });
    EXPECT_TRUE(tracker.waitAll(5s));
    std::atomic<bool> ran{false};
    tracker.spawn("Kestrava.probe.conn", QualityOfService::userInitiated, [&] { ran = true; });
    EXPECT_TRUE(tracker.waitAll(5s));
    EXPECT_TRUE(ran.load());
}

long virtualKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

// An ended thread that nobody joins keeps its 512 KiB stack mapped; the
// tracker joins ended threads as new ones start, so a long-running server
// does not grow with every connection it ever served.
TEST(ThreadTracker, FinishedThreadsAreJoinedAsNewOnesStart) {
    // Each new thread may otherwise get a malloc arena of its own (64 MiB of
    // address space each), which would swamp the stacks this test counts.
    mallopt(M_ARENA_MAX, 1);
    ThreadTracker tracker;
    for (int i = 0; i < 50; ++i) tracker.spawn("Kestrava.probe.conn", QualityOfService::userInitiated, [] {});
    ASSERT_TRUE(tracker.waitAll(5s));
    long before = virtualKilobytes();
    for (int i = 0; i < 2000; ++i) {
        tracker.spawn("Kestrava.probe.conn", QualityOfService::userInitiated, [] {});
        if (i % 100 == 99) {
            ASSERT_TRUE(tracker.waitAll(5s));
        }
    }
    ASSERT_TRUE(tracker.waitAll(5s));
    long after = virtualKilobytes();
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 256 * 1024) << "kB grown over 2000 threads";  // unjoined would be ~1 GB
}

using detail::currentNice;
using detail::niceIncrement;

TEST(QualityOfService, BackgroundClassesAreNicedDownAndUrgentOnesKeepTheBase) {
    EXPECT_EQ(niceIncrement(QualityOfService::userInteractive), 0);
    EXPECT_EQ(niceIncrement(QualityOfService::userInitiated), 0);
    EXPECT_GT(niceIncrement(QualityOfService::utility), 0);
    EXPECT_GT(niceIncrement(QualityOfService::background), niceIncrement(QualityOfService::utility));

    int base = currentNice();
    ThreadTracker tracker;
    int utilityNice = -100, interactiveNice = -100;
    tracker.spawn("Kestrava.probe.counters", QualityOfService::utility, [&] { utilityNice = currentNice(); });
    tracker.spawn("Kestrava.probe.udp", QualityOfService::userInteractive, [&] { interactiveNice = currentNice(); });
    ASSERT_TRUE(tracker.waitAll(5s));
    EXPECT_EQ(utilityNice, std::min(19, base + niceIncrement(QualityOfService::utility)));
    EXPECT_EQ(interactiveNice, base);
    EXPECT_EQ(currentNice(), base);  // the caller's own thread is untouched
}

}  // namespace
}  // namespace kestrava
