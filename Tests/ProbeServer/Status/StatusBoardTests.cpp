#include "ProbeServer/Status/StatusBoard.hpp"

#include "Platform/MainExecutor.hpp"
#include "TestRecords.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

using namespace std::chrono_literals;

TEST(StatusBoard, ANewSubscriberGetsTheCurrentStatusAtOnce) {
    ProbeServerStatus initial;
    initial.port = 5000;
    StatusBoard board(initial);
    auto subscription = board.stream();
    auto first = subscription->tryNext();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->port, 5000);
    EXPECT_EQ(subscription->tryNext(), std::nullopt);
}

TEST(StatusBoard, AnUnchangedStatusIsDeliveredToNobody) {
    StatusBoard board;
    auto pull = board.stream();
    std::vector<ProbeServerStatus> seen;
    auto push = board.stream([&](const ProbeServerStatus& s) { seen.push_back(s); });
    ASSERT_TRUE(pull->tryNext());
    EXPECT_FALSE(board.update([](ProbeServerStatus& s) { s.port = 47474; }));
    EXPECT_FALSE(board.update([](ProbeServerStatus&) {}));
    EXPECT_EQ(pull->next(50ms), std::nullopt);
    EXPECT_EQ(seen.size(), 1u);  // only the one at subscription
    EXPECT_TRUE(board.update([](ProbeServerStatus& s) { s.sessions = 1; }));
    EXPECT_EQ(pull->tryNext()->sessions, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back().sessions, 1);
}

TEST(StatusBoard, ASubscriberThatDoesNotReadGetsOnlyTheNewest) {
    StatusBoard board;
    auto subscription = board.stream();
    for (int i = 1; i <= 10; ++i) board.update([i](ProbeServerStatus& s) { s.testsCompleted = i; });
    auto newest = subscription->tryNext();
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->testsCompleted, 10);
    EXPECT_EQ(subscription->tryNext(), std::nullopt);
}

TEST(StatusBoard, ARaisedChangeLeavesTheStatusAsItWas) {
    StatusBoard board;
    EXPECT_THROW(board.update([](ProbeServerStatus& s) {
        s.sessions = 3;
        throw std::runtime_error("falhou");
    }),
                 std::runtime_error);
    EXPECT_EQ(board.current().sessions, 0);
}

TEST(StatusBoard, AnEndedSubscriptionIsRemovedAndOthersGoOn) {
    StatusBoard board;
    auto stays = board.stream();
    auto leaves = board.stream();
    int pushed = 0;
    auto push = board.stream([&](const ProbeServerStatus&) { ++pushed; });
    EXPECT_EQ(board.subscriberCount(), 3u);
    leaves->cancel();
    EXPECT_TRUE(leaves->isFinished());
    EXPECT_EQ(leaves->next(), std::nullopt);  // does not block once ended
    EXPECT_EQ(board.subscriberCount(), 2u);
    push.reset();
    EXPECT_EQ(board.subscriberCount(), 1u);
    board.update([](ProbeServerStatus& s) { s.isListening = true; });
    EXPECT_EQ(pushed, 1);
    stays->tryNext();
    EXPECT_TRUE(stays->tryNext() == std::nullopt);
    board.update([](ProbeServerStatus& s) { s.isListening = false; });
    EXPECT_EQ(stays->tryNext()->isListening, false);
}

TEST(StatusBoard, ADestroyedBoardEndsBlockedReaders) {
    auto board = std::make_unique<StatusBoard>();
    auto subscription = board->stream();
    subscription->tryNext();
    std::thread reader([&] { EXPECT_EQ(subscription->next(), std::nullopt); });
    std::this_thread::sleep_for(20ms);
    board.reset();
    reader.join();
    subscription.reset();  // ending after the board is gone is harmless
}

TEST(StatusBoard, ACallbackMayCancelItsOwnSubscriptionAndUpdateTheBoard) {
    StatusBoard board;
    std::unique_ptr<StatusSubscription> subscription;
    int calls = 0;
    subscription = board.stream([&](const ProbeServerStatus& s) {
        ++calls;
        if (s.sessions == 1) board.update([](ProbeServerStatus& t) { t.sessions = 2; });  // re-entrant
        if (s.sessions == 2) subscription->cancel();
    });
    board.update([](ProbeServerStatus& s) { s.sessions = 1; });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(board.subscriberCount(), 0u);
    board.update([](ProbeServerStatus& s) { s.sessions = 5; });
    EXPECT_EQ(calls, 3);
}

// While one writer's thread runs a subscriber's slow callback, every other
// writer passes at once; the callback then gets only the newest status.
TEST(StatusBoard, ASlowCallbackHoldsUpNoOtherWriterAndThenSeesOnlyTheNewest) {
    StatusBoard board;
    std::mutex seenMutex;
    std::vector<std::int64_t> seen;
    std::binary_semaphore entered(0), release(0);
    auto slow = board.stream([&](const ProbeServerStatus& s) {
        {
            std::lock_guard lock(seenMutex);
            seen.push_back(s.testsCompleted);
        }
        if (s.testsCompleted == 1) {
            entered.release();
            release.acquire();
        }
    });
    auto lagging = board.stream();  // a pull reader that reads nothing meanwhile

    std::thread first([&] { board.update([](ProbeServerStatus& s) { s.testsCompleted = 1; }); });
    ASSERT_TRUE(entered.try_acquire_for(10s));
    std::atomic<bool> othersDone{false};
    std::thread others([&] {
        for (int i = 2; i <= 100; ++i) board.update([i](ProbeServerStatus& s) { s.testsCompleted = i; });
        othersDone = true;
    });
    others.join();  // would hang here if a writer waited for the callback
    EXPECT_TRUE(othersDone.load());
    release.release();
    first.join();

    std::lock_guard lock(seenMutex);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 100}));
    EXPECT_EQ(lagging->tryNext()->testsCompleted, 100);
    EXPECT_EQ(lagging->tryNext(), std::nullopt);
}

TEST(StatusBoard, APullReaderOnAnotherThreadSeesAnIncreasingSeriesEndingWithTheNewest) {
    StatusBoard board;
    auto subscription = board.stream();
    constexpr int total = 5000;
    std::vector<std::int64_t> seen;
    std::thread reader([&] {
        while (auto s = subscription->next(5s)) {
            seen.push_back(s->testsCompleted);
            if (s->testsCompleted == total) break;
        }
    });
    std::vector<std::thread> writers;
    std::atomic<std::int64_t> counter{0};
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([&] {
            while (true) {
                bool done = false;
                board.update([&](ProbeServerStatus& s) {
                    if (counter >= total) {
                        done = true;
                        return;
                    }
                    s.testsCompleted = ++counter;
                });
                if (done) return;
            }
        });
    for (auto& t : writers) t.join();
    reader.join();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), total);
    for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_LT(seen[i - 1], seen[i]);
}

TEST(StatusBoard, ExecutorSubscribersGetTheNewestOnTheMainThreadWithOneJobWaiting) {
    QueueExecutor main;
    StatusBoard board;
    std::vector<std::int64_t> seen;
    auto subscription = board.stream(main, [&](const ProbeServerStatus& s) { seen.push_back(s.sessions); });
    EXPECT_TRUE(seen.empty());  // nothing runs off the main thread
    for (int i = 1; i <= 5; ++i) board.update([i](ProbeServerStatus& s) { s.sessions = i; });
    EXPECT_EQ(main.drain(), 1);
    EXPECT_EQ(seen, std::vector<std::int64_t>{5});
    board.update([](ProbeServerStatus& s) { s.sessions = 6; });
    subscription.reset();
    main.drain();  // the job posted before the end does nothing
    EXPECT_EQ(seen, std::vector<std::int64_t>{5});
}

TEST(StatusBoard, ARestoreAndASlotReleaseArriveAsOneChange) {
    StatusBoard board;
    auto subscription = board.stream();
    subscription->tryNext();
    board.update([](ProbeServerStatus& s) {
        s.live = ProbeLiveTest{};
        s.sessions = 1;
    });
    subscription->tryNext();
    board.update([](ProbeServerStatus& s) {
        s.live.reset();
        s.load.reset();
        s.append(testing::tcpRecord());
        s.testsCompleted += 1;
    });
    auto released = subscription->tryNext();
    ASSERT_TRUE(released.has_value());
    EXPECT_FALSE(released->live.has_value());
    EXPECT_EQ(released->recent.size(), 1u);
    EXPECT_EQ(released->testsCompleted, 1);
    EXPECT_EQ(board.current(), *released);
}

}  // namespace
}  // namespace kestrava
