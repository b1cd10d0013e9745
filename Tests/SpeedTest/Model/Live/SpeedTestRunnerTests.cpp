#include "SpeedTest/Model/Live/SpeedErrorText.hpp"
#include "SpeedTest/Model/Live/SpeedTestRunner.hpp"

#include "SpeedTest/Engine/Measurement/SpeedEventQueue.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/Model/Live/MainLoop.hpp"
#include "SpeedTest/Results/Records.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using test::runUntil;

TEST(SpeedTestRunner, DeliversEveryEventInOrderOnTheMainThreadThenTheResult) {
    QueueExecutor main;
    SpeedTestRunner runner(main);
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> seen;
    std::optional<SpeedTestOutcome> outcome;
    bool offMain = false;
    ASSERT_TRUE(runner.start(
        [](const SpeedEventSink& events, std::stop_token) {
            // Two producers yield at once; each one's order must hold.
            std::thread other([&] {
                for (int i = 0; i < 300; ++i) events.yield(SpeedEvent::warning("b" + std::to_string(i)));
            });
            for (int i = 0; i < 300; ++i) events.yield(SpeedEvent::status("a" + std::to_string(i)));
            other.join();
            return testing::minimalRecord(7);
        },
        [&](const SpeedEvent& e) {
            offMain |= std::this_thread::get_id() != mainThread;
            if (auto s = e.as<SpeedEvent::Status>()) seen.push_back(s->text);
            if (auto w = e.as<SpeedEvent::Warning>()) seen.push_back(w->text);
        },
        [&](SpeedTestOutcome o) {
            offMain |= std::this_thread::get_id() != mainThread;
            EXPECT_EQ(seen.size(), 600u) << "the outcome comes after the last event";
            EXPECT_FALSE(runner.isRunning()) << "idle again before onFinish";
            outcome = std::move(o);
        }));
    EXPECT_TRUE(runner.isRunning());
    EXPECT_TRUE(runner.hasEngineTask());
    ASSERT_TRUE(runUntil(main, [&] { return outcome.has_value(); }));
    EXPECT_FALSE(offMain);
    ASSERT_TRUE(outcome->succeeded());
    EXPECT_EQ(outcome->result->id(), testing::sampleId(7));
    int a = 0, b = 0;
    for (const auto& text : seen) {
        if (text[0] == 'a') EXPECT_EQ(text, "a" + std::to_string(a++));
        if (text[0] == 'b') EXPECT_EQ(text, "b" + std::to_string(b++));
    }
    EXPECT_EQ(a, 300);
    EXPECT_EQ(b, 300);
    EXPECT_FALSE(runner.hasEngineTask());
}

TEST(SpeedTestRunner, IgnoresASecondStartAndAcceptsOneFromInsideOnFinish) {
    QueueExecutor main;
    SpeedTestRunner runner(main);
    std::atomic<bool> release{false};
    std::atomic<int> secondRan{0};
    int finishes = 0;
    bool restarted = false;
    ASSERT_TRUE(runner.start(
        [&](const SpeedEventSink&, std::stop_token) {
            while (!release) std::this_thread::sleep_for(1ms);
            return testing::minimalRecord(1);
        },
        {},
        [&](SpeedTestOutcome o) {
            ++finishes;
            EXPECT_TRUE(o.succeeded());
            restarted = runner.start([](const SpeedEventSink&, std::stop_token) { return testing::minimalRecord(3); },
                                     {}, [&](SpeedTestOutcome) { ++finishes; });
        }));
    EXPECT_FALSE(runner.start(
        [&](const SpeedEventSink&, std::stop_token) {
            ++secondRan;
            return testing::minimalRecord(2);
        },
        {}, [&](SpeedTestOutcome) { ADD_FAILURE() << "the ignored start must not finish"; }));
    release = true;
    ASSERT_TRUE(runUntil(main, [&] { return finishes == 2; }));
    EXPECT_TRUE(restarted);
    EXPECT_EQ(secondRan, 0);
}

TEST(SpeedTestRunner, ACancelReachesTheEngineAndComesBackAsACancellation) {
    QueueExecutor main;
    SpeedTestRunner runner(main);
    std::optional<SpeedTestOutcome> outcome;
    int events = 0;
    runner.start(
        [](const SpeedEventSink& sink, std::stop_token stop) -> SpeedTestResult {
            sink.yield(SpeedEvent::phase(SpeedPhase::download));
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            throw CancellationError();
        },
        [&](const SpeedEvent&) { ++events; }, [&](SpeedTestOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(runUntil(main, [&] { return events == 1; }));
    runner.cancel();
    ASSERT_TRUE(runUntil(main, [&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->succeeded());
    EXPECT_TRUE(outcome->isCancellation());
    EXPECT_EQ(SpeedErrorText::message(outcome->error), "Operação cancelada.");
    // A cancel with nothing running does nothing.
    runner.cancel();
    EXPECT_FALSE(runner.isRunning());
}

TEST(SpeedTestRunner, DestroyedMidRunItCancelsTheEngineWaitsForItAndCallsNothingMore) {
    QueueExecutor main;
    auto runner = std::make_unique<SpeedTestRunner>(main);
    std::atomic<bool> engineEnded{false};
    bool stopSeen = false;
    std::vector<int> order;
    bool finished = false;
    runner->start(
        [&](const SpeedEventSink& sink, std::stop_token stop) -> SpeedTestResult {
            sink.yield(SpeedEvent::probeCPU(1));
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            stopSeen = true;
            sink.yield(SpeedEvent::probeCPU(2));
            engineEnded = true;
            throw CancellationError();
        },
        [&](const SpeedEvent& e) { order.push_back(static_cast<int>(e.as<SpeedEvent::ProbeCPU>()->percent)); },
        [&](SpeedTestOutcome) { finished = true; });
    ASSERT_TRUE(runUntil(main, [&] { return !order.empty(); }));
    runner.reset();
    EXPECT_TRUE(engineEnded) << "the engine's thread has ended when the runner is gone";
    EXPECT_TRUE(stopSeen);
    // What the engine posted before it ended finds nobody.
    main.drain();
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_FALSE(finished);
}

TEST(SpeedTestRunner, AFloodOfLiveReadingsIsBoundedWhileEveryOtherEventArrives) {
    QueueExecutor main;
    SpeedTestRunner runner(main);
    std::atomic<bool> yielded{false};
    int progress = 0;
    std::vector<std::string> warnings;
    std::optional<SpeedTestOutcome> outcome;
    double lastElapsed = -1;
    runner.start(
        [&](const SpeedEventSink& sink, std::stop_token) {
            for (int i = 0; i < 100'000; ++i) {
                SpeedProgress p;
                p.testElapsed = i;
                sink.yield(SpeedEvent::progress(p));
                if (i % 10'000 == 0) sink.yield(SpeedEvent::warning("w" + std::to_string(i)));
            }
            yielded = true;
            return testing::minimalRecord(4);
        },
        [&](const SpeedEvent& e) {
            if (auto* p = e.as<SpeedProgress>()) {
                ++progress;
                EXPECT_GT(p->testElapsed, lastElapsed) << "readings keep their order";
                lastElapsed = p->testElapsed;
            }
            if (auto* w = e.as<SpeedEvent::Warning>()) warnings.push_back(w->text);
        },
        [&](SpeedTestOutcome o) { outcome = std::move(o); });
    // The main thread takes nothing until the engine has yielded everything.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!yielded && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(yielded);
    ASSERT_TRUE(runUntil(main, [&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_LE(progress, static_cast<int>(SpeedEventQueue::defaultLimit));
    EXPECT_EQ(lastElapsed, 99'999) << "the newest reading survives";
    ASSERT_EQ(warnings.size(), 10u);
    EXPECT_EQ(warnings.back(), "w90000");
}

TEST(SpeedErrorText, ProblemsGiveTitleAndMessageOtherErrorsTheirText) {
    const auto problem = std::make_exception_ptr(
        OpenSpeedTestProblem(OpenSpeedTestProblem::Kind::noResponse, "Sem resposta", "Verifique o servidor"));
    EXPECT_EQ(SpeedErrorText::message(problem), "Sem resposta. Verifique o servidor");
    EXPECT_EQ(SpeedErrorText::message(std::make_exception_ptr(std::runtime_error("x"))), "x");
    EXPECT_EQ(SpeedErrorText::message(std::make_exception_ptr(42)), "Erro desconhecido.");
    EXPECT_FALSE(isCancellationError(std::make_exception_ptr(std::runtime_error("x"))));
}

}  // namespace
}  // namespace kestrava
