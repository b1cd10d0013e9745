#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Engine/Measurement/FixedDurationPolicy.hpp"
#include "SpeedTest/Engine/Measurement/StopSleep.hpp"
#include "SpeedTest/Engine/Measurement/TransferPhase.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A policy whose every tick is scripted by the test.
struct ScriptedPolicy {
    std::function<ThroughputTick(double, std::uint64_t, int)> onTick;
    ThroughputTick tick(double e, std::uint64_t b, double, int w) { return onTick(e, b, w); }
    ThroughputFinal final(double e, std::uint64_t b) const { return {static_cast<double>(b), e}; }
};

// Workers that add bytes until stopped; they enter and leave the health record.
TransferPhase::Hooks movingHooks(std::uint64_t bytesPerPause = 10'000) {
    TransferPhase::Hooks hooks;
    hooks.worker = [bytesPerPause](int, ByteCounter& counter, ActivityClock&, WorkerHealth& health,
                                   std::stop_token stop) {
        health.enter();
        while (sleepUnlessStopped(5ms, stop)) counter.add(bytesPerPause);
        health.leave();
    };
    hooks.probe = [](int index, LatencyCollector& collector, std::stop_token stop) {
        while (sleepUnlessStopped(5ms, stop)) collector.add(index + 1, index);
    };
    hooks.loadedLatency = [](const LatencyCollector::Samples& samples) { return FastLatency::loaded(samples); };
    return hooks;
}

std::vector<SpeedProgress> progressOf(SpeedEventStream& stream) {
    std::vector<SpeedProgress> list;
    while (auto event = stream.tryNext())
        if (auto* p = event->as<SpeedProgress>()) list.push_back(*p);
    return list;
}

template <typename Call>
std::exception_ptr errorOf(Call&& call) {
    try {
        call();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::string textOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(TransferPhaseTests, NoByteEverFailsAfterTheStallTimeWithStalled) {
    SpeedEventStream stream;
    TransferPhase::Hooks hooks = movingHooks(0);
    hooks.worker = [](int, ByteCounter&, ActivityClock&, WorkerHealth& health, std::stop_token stop) {
        health.enter();
        while (sleepUnlessStopped(5ms, stop)) {}
        health.leave();
    };
    const auto began = Clock::now();
    auto error = errorOf([&] {
        TransferPhase::run(SpeedPhase::download, FixedDurationPolicy(5, 2, 0.1), 20ms, UptimeClock::now(), false, 0,
                           0.3, hooks, stream.sink());
    });
    const auto took = Clock::now() - began;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(textOf(error), NetworkFailure::stalled(0).what());
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 5s);
    const auto progress = progressOf(stream);
    ASSERT_FALSE(progress.empty());
    for (const auto& p : progress) {
        EXPECT_EQ(p.mbps, 0);
        EXPECT_EQ(p.windowMbps, 0);
        EXPECT_EQ(p.bytes, 0u);
    }
    EXPECT_GE(progress.back().phaseElapsed, 0.3);
}

// A stop closes the workers' connections; the errors they report on the way
// out must not turn the user's stop into a network failure.
TEST(TransferPhaseTests, AStopIsACancellationWhateverTheClosingConnectionsReport) {
    std::stop_source stop;
    std::atomic<bool> gone{false};
    TransferPhase::Hooks hooks = movingHooks();
    hooks.worker = [&gone](int, ByteCounter& counter, ActivityClock&, WorkerHealth& health, std::stop_token token) {
        health.enter();
        while (sleepUnlessStopped(5ms, token)) counter.add(1000);
        health.record(std::make_exception_ptr(NetworkFailure::closed()));
        health.leave();
        gone = true;
    };
    // The stop comes from the event handler, as a user's does, and the
    // handler returns only once the worker has reported its closed connection.
    SpeedEventSink sink([&](SpeedEvent event) {
        if (!event.as<SpeedProgress>() || stop.stop_requested()) return;
        stop.request_stop();
        for (int i = 0; i < 400 && !gone; ++i) std::this_thread::sleep_for(5ms);
    });
    auto error = errorOf([&] {
        TransferPhase::run(SpeedPhase::download, FixedDurationPolicy(5, 1, 1), 20ms, UptimeClock::now(), false, 0, 9,
                           hooks, sink, stop.get_token());
    });
    ASSERT_TRUE(gone);
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), CancellationError) << textOf(error);
}

TEST(TransferPhaseTests, StallReportsTheLastWorkerErrorWhenThereIsOne) {
    SpeedEventStream stream;
    TransferPhase::Hooks hooks = movingHooks();
    hooks.worker = [](int, ByteCounter&, ActivityClock&, WorkerHealth& health, std::stop_token stop) {
        health.enter();
        health.record(std::make_exception_ptr(NetworkFailure::timeout("servidor:3000")));
        while (sleepUnlessStopped(5ms, stop)) {}
        health.leave();
    };
    auto error = errorOf([&] {
        TransferPhase::run(SpeedPhase::upload, FixedDurationPolicy(5, 1, 1), 20ms, UptimeClock::now(), false, 0, 0.2,
                           hooks, stream.sink());
    });
    EXPECT_EQ(textOf(error), NetworkFailure::timeout("servidor:3000").what());
}

TEST(TransferPhaseTests, AllWorkersDeadFailsWithTheirErrorOrClosed) {
    for (bool withError : {true, false}) {
        SpeedEventStream stream;
        TransferPhase::Hooks hooks = movingHooks();
        hooks.worker = [withError](int, ByteCounter& counter, ActivityClock&, WorkerHealth& health, std::stop_token) {
            health.enter();
            counter.add(1000);
            if (withError) health.record(std::make_exception_ptr(NetworkFailure::refused("127.0.0.1:9")));
            health.leave();
        };
        auto error = errorOf([&] {
            TransferPhase::run(SpeedPhase::download, FixedDurationPolicy(5, 1, 1), 20ms, UptimeClock::now(), false, 0,
                               9, hooks, stream.sink());
        });
        EXPECT_EQ(textOf(error),
                  withError ? NetworkFailure::refused("127.0.0.1:9").what() : NetworkFailure::closed().what());
    }
}

TEST(TransferPhaseTests, DoneOnTheTickWinsOverDeadWorkers) {
    SpeedEventStream stream;
    TransferPhase::Hooks hooks = movingHooks();
    hooks.worker = [](int, ByteCounter& counter, ActivityClock&, WorkerHealth& health, std::stop_token) {
        health.enter();
        counter.add(5000);
        health.leave();
    };
    std::atomic<int> ticks{0};
    ScriptedPolicy policy{[&](double, std::uint64_t, int) {
        ThroughputTick t;
        t.done = ++ticks == 1;
        return t;
    }};
    // Let the worker die before the first tick.
    const auto outcome =
        TransferPhase::run(SpeedPhase::download, policy, 100ms, UptimeClock::now(), false, 0, 9, hooks, stream.sink());
    EXPECT_EQ(outcome.bytes, 5000u);
    EXPECT_EQ(ticks.load(), 1);
}

TEST(TransferPhaseTests, WorkersAndProbesByIndex) {
    // Fixed probes: exactly indexes 0 and 1, whatever the number of workers;
    // a tick that raises the target from 1 to 3 starts workers 1 and 2 while
    // its own event still shows 1.
    std::mutex mutex;
    std::multiset<int> probeIndexes;
    std::set<int> workerIndexes;
    TransferPhase::Hooks hooks = movingHooks();
    auto moving = hooks.worker;
    hooks.worker = [&, moving](int index, ByteCounter& c, ActivityClock& a, WorkerHealth& h, std::stop_token stop) {
        {
            std::lock_guard lock(mutex);
            workerIndexes.insert(index);
        }
        moving(index, c, a, h, stop);
    };
    auto probing = hooks.probe;
    hooks.probe = [&, probing](int index, LatencyCollector& collector, std::stop_token stop) {
        {
            std::lock_guard lock(mutex);
            probeIndexes.insert(index);
        }
        probing(index, collector, stop);
    };
    int tick = 0;
    ScriptedPolicy policy{[&](double, std::uint64_t, int) {
        ++tick;
        ThroughputTick t;
        t.connections = tick >= 2 ? 3 : 1;
        t.done = tick == 6;
        t.windowMbps = 1;
        return t;
    }};
    SpeedEventStream stream;
    auto outcome =
        TransferPhase::run(SpeedPhase::download, policy, 20ms, UptimeClock::now(), false, 2, 9, hooks, stream.sink());
    EXPECT_EQ(probeIndexes, (std::multiset<int>{0, 1}));
    EXPECT_EQ(workerIndexes, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(outcome.connections, 3);
    const auto progress = progressOf(stream);
    ASSERT_EQ(progress.size(), 6u);
    EXPECT_EQ(progress[0].connections, 1);
    EXPECT_EQ(progress[1].connections, 1);  // the raising tick
    EXPECT_EQ(progress[2].connections, 3);
    EXPECT_GE(outcome.bytes, progress.back().bytes);  // read after the workers stopped

    // One probe per worker: worker k and its probe share index k.
    probeIndexes.clear();
    workerIndexes.clear();
    tick = 0;
    SpeedEventStream second;
    outcome =
        TransferPhase::run(SpeedPhase::upload, policy, 20ms, UptimeClock::now(), true, 0, 9, hooks, second.sink());
    EXPECT_EQ(probeIndexes, (std::multiset<int>{0, 1, 2}));
    EXPECT_EQ(workerIndexes, (std::set<int>{0, 1, 2}));
    std::set<int> keys;
    for (const auto& [index, samples] : outcome.latency) keys.insert(index);
    EXPECT_TRUE(std::includes(probeIndexes.begin(), probeIndexes.end(), keys.begin(), keys.end()));
    EXPECT_FALSE(keys.empty());
}

TEST(TransferPhaseTests, LeadingTicksWithoutRateStayOutOfTheTimeline) {
    int tick = 0;
    ScriptedPolicy policy{[&](double, std::uint64_t, int) {
        ++tick;
        ThroughputTick t;
        t.windowMbps = (tick == 3 || tick == 4) ? 50 : 0;  // later zeros stay
        t.done = tick == 6;
        return t;
    }};
    SpeedEventStream stream;
    // Ticks at about 0.1 … 0.6 s into buckets of 0.25 s: nothing, the two
    // 50s, then the zeros.
    auto outcome = TransferPhase::run(SpeedPhase::download, policy, 100ms, UptimeClock::now(), false, 0, 9,
                                      movingHooks(), stream.sink());
    ASSERT_GE(outcome.timeline.size(), 3u);
    EXPECT_EQ(outcome.timeline.front(), 0);
    EXPECT_EQ(outcome.timeline.back(), 0);
    EXPECT_EQ(*std::max_element(outcome.timeline.begin(), outcome.timeline.end()), 50);
    EXPECT_EQ(outcome.timelineInterval, 0.25);

    // No rate at all: an empty timeline, stored as absent.
    tick = 0;
    ScriptedPolicy flat{[&](double, std::uint64_t, int) {
        ThroughputTick t;
        t.done = ++tick == 3;
        return t;
    }};
    SpeedEventStream other;
    auto empty = TransferPhase::run(SpeedPhase::download, flat, 20ms, UptimeClock::now(), false, 0, 9, movingHooks(),
                                    other.sink());
    EXPECT_TRUE(empty.timeline.empty());
    const auto record = TransferPhase::transfer(empty, {std::nullopt, 0});
    EXPECT_FALSE(record.timeline.has_value());
    EXPECT_FALSE(record.timelineInterval.has_value());
    EXPECT_FALSE(record.loadedLatencyMeanMs.has_value());
    EXPECT_FALSE(record.tcp.has_value());
    EXPECT_FALSE(record.probeCPU.has_value());
}

TEST(TransferPhaseTests, TransferRecordFromAnOutcome) {
    TransferOutcome outcome;
    outcome.mbps = 93.5;
    outcome.bytes = 123456789;
    outcome.seconds = 10.2;
    outcome.measuredSeconds = 7.1;
    outcome.connections = 4;
    outcome.latency = {{0, {10, 20}}, {2, {30}}};
    outcome.timeline = {1, 2, 3};
    outcome.timelineInterval = 0.25;
    const auto record = TransferPhase::transfer(outcome, {12.5, 3});
    EXPECT_EQ(record.mbps, 93.5);
    EXPECT_EQ(record.bytes, 123456789u);
    EXPECT_EQ(record.seconds, 10.2);
    EXPECT_EQ(record.measuredSeconds, 7.1);
    EXPECT_EQ(record.connections, 4);
    EXPECT_EQ(record.loadedLatencyMs, 12.5);
    EXPECT_EQ(record.loadedLatencySamples, 3);
    EXPECT_EQ(record.loadedLatencyMeanMs, 20.0);
    EXPECT_EQ(record.timeline, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(record.timelineInterval, 0.25);
}

TEST(TransferPhaseTests, CancellationEndsEveryLoopWithinATick) {
    std::atomic<int> running{0};
    TransferPhase::Hooks hooks = movingHooks();
    auto moving = hooks.worker;
    hooks.worker = [&, moving](int i, ByteCounter& c, ActivityClock& a, WorkerHealth& h, std::stop_token stop) {
        ++running;
        moving(i, c, a, h, stop);
        --running;
    };
    auto probing = hooks.probe;
    hooks.probe = [&, probing](int i, LatencyCollector& collector, std::stop_token stop) {
        ++running;
        probing(i, collector, stop);
        --running;
    };
    std::stop_source stop;
    SpeedEventStream stream;
    auto run = std::async(std::launch::async, [&] {
        // A long interval: the cancellation must not wait for the next tick.
        return errorOf([&] {
            TransferPhase::run(SpeedPhase::download, FixedDurationPolicy(60, 4, 0), 2s, UptimeClock::now(), true, 1, 9,
                               hooks, stream.sink(), stop.get_token());
        });
    });
    while (running.load() < 2) std::this_thread::sleep_for(5ms);
    const auto began = Clock::now();
    stop.request_stop();
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    EXPECT_LT(Clock::now() - began, 1s);
    auto error = run.get();
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), CancellationError);
    EXPECT_EQ(running.load(), 0);             // every worker and probe has ended
    EXPECT_TRUE(progressOf(stream).empty());  // no tick came
}

TEST(TransferPhaseTests, CallerErrorsAndGuards) {
    SpeedEventStream stream;
    const auto hooks = movingHooks();
    const FixedDurationPolicy policy(2, 1, 1);
    EXPECT_THROW(
        TransferPhase::run(SpeedPhase::download, policy, 20ms, UptimeInstant{}, false, -1, 9, hooks, stream.sink()),
        std::invalid_argument);
    EXPECT_THROW(TransferPhase::run(SpeedPhase::download, policy, 20ms, UptimeInstant{}, false, 0,
                                    std::numeric_limits<double>::quiet_NaN(), hooks, stream.sink()),
                 std::invalid_argument);
    EXPECT_THROW(
        TransferPhase::run(SpeedPhase::download, policy, 20ms, UptimeInstant{}, false, 0, -1, hooks, stream.sink()),
        std::invalid_argument);

    // A zero interval ticks at the shortest pause instead of spinning.
    int ticks = 0;
    ScriptedPolicy scripted{[&](double e, std::uint64_t, int) {
        ++ticks;
        ThroughputTick t;
        t.done = e >= 0.2;
        return t;
    }};
    TransferPhase::run(SpeedPhase::download, scripted, 0ms, UptimeInstant{}, false, 0, 9, hooks, stream.sink());
    EXPECT_LE(ticks, 21);

    // A hook that throws fails the phase with that error.
    TransferPhase::Hooks throwing = movingHooks();
    throwing.probe = [](int, LatencyCollector&, std::stop_token) { throw std::runtime_error("probe broke"); };
    auto error = errorOf([&] {
        TransferPhase::run(SpeedPhase::download, FixedDurationPolicy(30, 1, 1), 20ms, UptimeInstant{}, false, 1,
                           std::numeric_limits<double>::infinity(), throwing, stream.sink());
    });
    EXPECT_EQ(textOf(error), "probe broke");
}

}  // namespace
}  // namespace kestrava
