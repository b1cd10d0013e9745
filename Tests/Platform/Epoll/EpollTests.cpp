#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Epoll/Epoll.hpp"
#include "Platform/Epoll/TimerHeap.hpp"
#include "Platform/Epoll/UserEvent.hpp"

using namespace kestrava;
using namespace std::chrono_literals;

namespace {
UptimeInstant at(std::int64_t ns) { return UptimeInstant(Duration(ns)); }
}  // namespace

TEST(TimerHeap, PopsInTimeOrderWhateverThePushOrder) {
    TimerHeap heap;
    std::mt19937_64 random(7);
    std::vector<UptimeInstant> times;
    for (int i = 0; i < 500; ++i) {
        const UptimeInstant when = at(static_cast<std::int64_t>(random() % 1000));
        times.push_back(when);
        heap.push({when, i, static_cast<std::uint64_t>(i + 1)});
    }
    std::sort(times.begin(), times.end());
    for (UptimeInstant expected : times) {
        ASSERT_FALSE(heap.empty());
        EXPECT_EQ(heap.pop().at, expected);
    }
    EXPECT_TRUE(heap.empty());
}

TEST(TimerHeap, PopDueTakesOnlyEntriesNotAfterNow) {
    TimerHeap heap;
    heap.push({at(30), 3, 3});
    heap.push({at(10), 1, 1});
    heap.push({at(20), 2, 2});
    EXPECT_EQ(heap.earliest(), at(10));
    EXPECT_FALSE(heap.popDue(at(9)).has_value());
    auto first = heap.popDue(at(20));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->fd, 1);
    auto second = heap.popDue(at(20));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->id, 2u);
    EXPECT_FALSE(heap.popDue(at(20)).has_value());
    EXPECT_EQ(heap.size(), 1u);
}

TEST(Epoll, UserEventWakesTheWaitOnceForManyTriggers) {
    Epoll epoll;
    UserEvent wake;
    ASSERT_EQ(epoll.add(wake.descriptor(), EPOLLIN, 99), 0);
    std::array<epoll_event, 8> events{};
    EXPECT_EQ(epoll.wait(events, 0ns), 0);

    std::thread other([&] {
        for (int i = 0; i < 10; ++i) wake.trigger();
    });
    other.join();
    ASSERT_EQ(epoll.wait(events, 1s), 1);
    EXPECT_EQ(events[0].data.u64, 99u);
    wake.drain();
    EXPECT_EQ(epoll.wait(events, 0ns), 0);
}

TEST(Epoll, WaitTimesOutAfterAboutTheTimeAsked) {
    Epoll epoll;
    std::array<epoll_event, 4> events{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(epoll.wait(events, 30ms), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    // A deadline already passed gives a negative time left: no wait, never "forever".
    EXPECT_EQ(epoll.wait(events, -5ms), 0);
}

TEST(Epoll, ReportsReadableSocketsWithTheirDataAndForgetsClosedOnes) {
    Epoll epoll;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(epoll.add(pair[0], EPOLLIN, 0x1234'0000'0005ull), 0);
    EXPECT_EQ(epoll.add(pair[0], EPOLLIN, 1), EEXIST);
    ASSERT_EQ(::write(pair[1], "x", 1), 1);
    std::array<epoll_event, 4> events{};
    ASSERT_EQ(epoll.wait(events, 100ms), 1);
    EXPECT_EQ(events[0].data.u64, 0x1234'0000'0005ull);
    EXPECT_TRUE(events[0].events & EPOLLIN);
    ASSERT_EQ(epoll.modify(pair[0], EPOLLOUT, 7), 0);
    ASSERT_EQ(epoll.wait(events, 100ms), 1);
    EXPECT_EQ(events[0].data.u64, 7u);
    EXPECT_EQ(epoll.remove(pair[0]), 0);
    EXPECT_EQ(epoll.remove(pair[0]), ENOENT);
    ::close(pair[0]);
    ::close(pair[1]);
}
