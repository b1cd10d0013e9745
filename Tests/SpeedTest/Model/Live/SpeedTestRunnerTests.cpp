#include "SpeedTest/Model/Live/SpeedErrorText.hpp"
#include "SpeedTest/Model/Live/SpeedTestRunner.hpp"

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

TEST(SpeedTestRunner, TheRunEndsAndFinishesAfterItsOwnerIsDropped) {
    QueueExecutor main;
    auto runner = std::make_unique<SpeedTestRunner>(main);
    std::atomic<bool> release{false};
    std::vector<int> order;
    std::optional<SpeedTestOutcome> outcome;
    runner->start(
        [&](const SpeedEventSink& sink, std::stop_token) -> SpeedTestResult {
            sink.yield(SpeedEvent::probeCPU(1));
            while (!release) std::this_thread::sleep_for(1ms);
            sink.yield(SpeedEvent::probeCPU(2));
            throw std::runtime_error("falhou");
        },
        [&](const SpeedEvent& e) { order.push_back(static_cast<int>(e.as<SpeedEvent::ProbeCPU>()->percent)); },
        [&](SpeedTestOutcome o) { outcome = std::move(o); });
    runner.reset();
    release = true;
    ASSERT_TRUE(runUntil(main, [&] { return outcome.has_value(); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(outcome->isCancellation());
    EXPECT_EQ(SpeedErrorText::message(outcome->error), "falhou");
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
