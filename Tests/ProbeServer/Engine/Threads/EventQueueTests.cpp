#include "ProbeServer/Engine/Threads/EventQueue.hpp"

#include "Platform/UptimeClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

using namespace std::chrono_literals;

UptimeInstant in(Duration d) { return UptimeClock::now() + d; }

TEST(EventQueue, EventsPostedBeforeTheWaitComeOutInOrder) {
    EventQueue<std::string> queue;
    queue.post("primeiro");
    queue.post("segundo");
    EXPECT_EQ(queue.take(in(1s)), "primeiro");
    EXPECT_EQ(queue.take(in(1s)), "segundo");
    EXPECT_EQ(queue.tryTake(), std::nullopt);
}

TEST(EventQueue, ATimedOutTakeLeavesLaterEventsForTheNext) {
    EventQueue<int> queue;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.take(in(50ms)), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    queue.post(7);
    EXPECT_EQ(queue.take(in(1s)), 7);
}

TEST(EventQueue, APastDeadlineDoesNotWaitButStillTakesWhatIsThere) {
    EventQueue<int> queue;
    EXPECT_EQ(queue.take(UptimeInstant{}), std::nullopt);
    queue.post(3);
    EXPECT_EQ(queue.take(UptimeInstant{}), 3);
}

TEST(EventQueue, APostWakesAWaitingConsumer) {
    EventQueue<int> queue;
    std::thread poster([&] {
        std::this_thread::sleep_for(30ms);
        queue.post(42);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.take(in(20s)), 42);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    poster.join();
}

TEST(EventQueue, ConcurrentPostersLoseNothingAndKeepEachPostersOrder) {
    struct Event {
        int poster;
        int sequence;
    };
    constexpr int posters = 8, perPoster = 20000;
    EventQueue<Event> queue;
    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perPoster; ++i) queue.post({p, i});
        });
    std::vector<int> next(posters, 0);
    int taken = 0;
    while (taken < posters * perPoster) {
        auto event = queue.take(in(5s));
        ASSERT_TRUE(event.has_value()) << "after " << taken << " events";
        ASSERT_EQ(event->sequence, next[event->poster]) << "poster " << event->poster;
        ++next[event->poster];
        ++taken;
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(queue.tryTake().has_value(), false);
}

TEST(EventQueue, MoveOnlyEventsPass) {
    EventQueue<std::unique_ptr<int>> queue;
    queue.post(std::make_unique<int>(5));
    auto event = queue.take(in(1s));
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(**event, 5);
}

}  // namespace
}  // namespace kestrava
