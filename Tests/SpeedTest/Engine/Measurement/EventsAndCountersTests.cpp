#include "SpeedTest/Engine/Measurement/ActivityClock.hpp"
#include "SpeedTest/Engine/Measurement/LatencyCollector.hpp"
#include "SpeedTest/Engine/Measurement/SpeedEventQueue.hpp"
#include "SpeedTest/Engine/Measurement/SpeedEventSink.hpp"
#include "SpeedTest/Engine/Measurement/WorkerHealth.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
constexpr Duration s = 1s;
constexpr UptimeInstant t0{};

TEST(SpeedPhaseTests, RawTextsOrderAndCoding) {
    struct Case {
        const char* text;
        std::optional<SpeedPhase> phase;
    };
    const Case cases[] = {
        {"connecting", SpeedPhase::connecting},
        {"latency", SpeedPhase::latency},
        {"download", SpeedPhase::download},
        {"upload", SpeedPhase::upload},
        {"udp", SpeedPhase::udp},
        {"done", SpeedPhase::done},
        {"Download", std::nullopt},
        {"", std::nullopt},
        {"udp ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(speedPhase(c.text), c.phase) << c.text;
        if (c.phase) {
            EXPECT_EQ(rawValue(*c.phase), c.text);
            EXPECT_EQ(nlohmann::json(*c.phase), c.text);
            EXPECT_EQ(nlohmann::json(c.text).get<SpeedPhase>(), *c.phase);
        } else {
            EXPECT_ANY_THROW(nlohmann::json(c.text).get<SpeedPhase>()) << c.text;
        }
    }
    EXPECT_ANY_THROW(nlohmann::json(2).get<SpeedPhase>());
    ASSERT_EQ(allSpeedPhases.size(), 6u);
    EXPECT_EQ(allSpeedPhases.front(), SpeedPhase::connecting);
    EXPECT_EQ(allSpeedPhases.back(), SpeedPhase::done);
}

TEST(SpeedEventSinkTests, StreamDeliversInOrderThenEnds) {
    SpeedEventStream stream;
    SpeedEventSink sink = stream.sink();
    SpeedProgress progress;
    EXPECT_FALSE(progress.latencyMs.has_value());
    EXPECT_EQ(progress.latencySamples, 0);
    EXPECT_EQ(sink.yield(SpeedEvent::phase(SpeedPhase::download)), SpeedEventSink::YieldResult::enqueued);
    EXPECT_EQ(sink.yield(SpeedEvent::status("Medindo download")), SpeedEventSink::YieldResult::enqueued);
    EXPECT_EQ(sink.yield(SpeedEvent::progress(progress)), SpeedEventSink::YieldResult::enqueued);
    sink.finish();  // the producer's end: queued events can still be read
    EXPECT_EQ(sink.yield(SpeedEvent::warning("tarde")), SpeedEventSink::YieldResult::terminated);

    auto first = stream.next();
    ASSERT_TRUE(first && first->as<SpeedEvent::PhaseChange>());
    EXPECT_EQ(first->as<SpeedEvent::PhaseChange>()->phase, SpeedPhase::download);
    auto second = stream.next();
    ASSERT_TRUE(second && second->as<SpeedEvent::Status>());
    EXPECT_EQ(second->as<SpeedEvent::Status>()->text, "Medindo download");
    auto third = stream.next();
    ASSERT_TRUE(third && third->as<SpeedProgress>());
    EXPECT_FALSE(third->as<SpeedProgress>()->latencyMs.has_value());
    EXPECT_FALSE(stream.next().has_value());  // finished and drained: no wait
}

TEST(SpeedEventSinkTests, YieldingAfterTheObserverLeftNeitherBlocksNorFails) {
    SpeedEventSink sink;
    {
        SpeedEventStream stream;
        sink = stream.sink();
    }
    // Many events from several producers after the stream is gone: all
    // dropped at once.
    auto producer = [sink] {
        for (int i = 0; i < 10'000; ++i)
            if (sink.yield(SpeedEvent::probeCPU(i)) != SpeedEventSink::YieldResult::terminated) return false;
        return true;
    };
    auto a = std::async(std::launch::async, producer);
    auto b = std::async(std::launch::async, producer);
    ASSERT_EQ(a.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(b.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
    EXPECT_TRUE(sink.isFinished());

    // The default sink drops everything, and a handler that throws loses
    // only its event.
    EXPECT_EQ(SpeedEventSink().yield(SpeedEvent::status("x")), SpeedEventSink::YieldResult::terminated);
    int seen = 0;
    SpeedEventSink throwing([&](SpeedEvent) {
        if (++seen == 1) throw std::runtime_error("full");
    });
    EXPECT_EQ(throwing.yield(SpeedEvent::status("a")), SpeedEventSink::YieldResult::terminated);
    EXPECT_EQ(throwing.yield(SpeedEvent::status("b")), SpeedEventSink::YieldResult::enqueued);
}

TEST(SpeedEventSinkTests, WaitingConsumerWakesForEventsStopAndFinish) {
    SpeedEventStream stream;
    auto sink = stream.sink();
    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] { return stream.next(stop.get_token()); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    stop.request_stop();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(waiting.get().has_value());

    auto next = std::async(std::launch::async, [&] { return stream.next(); });
    sink.yield(SpeedEvent::probeCPU(42));
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
    auto event = next.get();
    ASSERT_TRUE(event && event->as<SpeedEvent::ProbeCPU>());
    EXPECT_EQ(event->as<SpeedEvent::ProbeCPU>()->percent, 42);

    auto last = std::async(std::launch::async, [&] { return stream.next(); });
    sink.finish();
    ASSERT_EQ(last.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(last.get().has_value());
}

TEST(SpeedEventSinkTests, AnUnreadStreamIsBoundedButKeepsEveryOutcome) {
    SpeedEventStream stream;
    const auto sink = stream.sink();
    for (int i = 0; i < 20'000; ++i) {
        SpeedProgress p;
        p.bytes = static_cast<std::uint64_t>(i);
        sink.yield(SpeedEvent::progress(p));
        sink.yield(SpeedEvent::probeCPU(i));
        if (i % 5'000 == 0) sink.yield(SpeedEvent::phase(SpeedPhase::upload));
    }
    sink.yield(SpeedEvent::transfer(SpeedDirection::upload, SpeedTestResult::Transfer{}));
    stream.finish();
    int live = 0, phases = 0, transfers = 0;
    std::uint64_t lastBytes = 0;
    double lastCPU = -1;
    while (auto e = stream.tryNext()) {
        if (auto* p = e->as<SpeedProgress>()) {
            ++live;
            lastBytes = p->bytes;
        }
        if (auto* cpu = e->as<SpeedEvent::ProbeCPU>()) {
            ++live;
            lastCPU = cpu->percent;
        }
        phases += e->as<SpeedEvent::PhaseChange>() != nullptr;
        transfers += e->as<SpeedEvent::TransferDone>() != nullptr;
    }
    EXPECT_LE(live, static_cast<int>(SpeedEventQueue::defaultLimit));
    EXPECT_EQ(phases, 4);
    EXPECT_EQ(transfers, 1);
    EXPECT_EQ(lastBytes, 19'999u) << "the newest reading replaces an older one";
    EXPECT_EQ(lastCPU, 19'999);
}

TEST(ActivityClockTests, CountsTheUnionOfRequestSpans) {
    ActivityClock clock;
    clock.end(t0 + 5 * s);  // without a begin: nothing changes
    EXPECT_EQ(clock.state().active, 0);
    EXPECT_EQ(clock.activeSeconds(t0 + 10 * s), 0);

    // Overlapping requests: begin at 0 and 1 s, end at 3 and 4 s → 4 s, not 6.
    clock.begin(t0 + 100 * s);
    clock.begin(t0 + 101 * s);
    EXPECT_DOUBLE_EQ(clock.activeSeconds(t0 + 102 * s), 2.0);  // the open span counts up to now
    clock.end(t0 + 103 * s);
    clock.end(t0 + 104 * s);
    EXPECT_DOUBLE_EQ(clock.activeSeconds(t0 + 200 * s), 4.0);
    // An idle gap does not count; a later span adds.
    clock.begin(t0 + 300 * s);
    EXPECT_DOUBLE_EQ(clock.activeSeconds(t0 + 300 * s + s / 2), 4.5);
    // A reading taken before the span began (another thread's clock read)
    // adds nothing rather than wrapping round.
    EXPECT_DOUBLE_EQ(clock.activeSeconds(t0 + 299 * s), 4.0);
    clock.end(t0 + 299 * s);
    EXPECT_DOUBLE_EQ(clock.activeSeconds(t0 + 400 * s), 4.0);
}

TEST(SharedRecordTests, HealthAndCollector) {
    WorkerHealth health;
    EXPECT_EQ(health.lastError(), nullptr);
    health.enter();
    health.enter();
    health.leave();
    health.record(std::make_exception_ptr(NetworkFailure::closed()));
    health.record(std::make_exception_ptr(NetworkFailure::refused("x:1")));
    health.leave();
    health.leave();  // one leave too many stays at zero
    EXPECT_EQ(health.alive(), 0);
    EXPECT_EQ(health.started(), 2);
    try {
        std::rethrow_exception(health.lastError());
    } catch (const NetworkFailure& failure) {
        EXPECT_EQ(failure.kind, NetworkFailure::Kind::refused);  // the latest replaces the earlier one
    }

    LatencyCollector collector;
    std::vector<std::thread> threads;
    for (int index : {0, 3})
        threads.emplace_back([&, index] {
            for (int i = 0; i < 1000; ++i) collector.add(i, index);
        });
    for (auto& t : threads) t.join();
    const auto samples = collector.snapshot();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples.at(0).size(), 1000u);
    EXPECT_EQ(samples.at(3).size(), 1000u);
    EXPECT_EQ(samples.at(3).back(), 999);  // arrival order
}

}  // namespace
}  // namespace kestrava
