// Transfer phases over the real HTTP client against an in-test server on
// 127.0.0.1 that speaks like an OpenSpeedTest server: GET /downloading
// sends without end, POST /upload takes a body, GET /upload answers at once.
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Engine/Measurement/FastThroughputPolicy.hpp"
#include "SpeedTest/Engine/Measurement/FixedDurationPolicy.hpp"
#include "SpeedTest/Engine/Measurement/SpeedLoops.hpp"
#include "SpeedTest/Engine/Measurement/StopSleep.hpp"
#include "SpeedTest/Engine/Measurement/TransferPhase.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"
#include "SpeedTest/HTTP/TestServer.hpp"
#include "Support/FreePort.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;
using testing::TestStream;
using Clock = std::chrono::steady_clock;

constexpr std::string_view ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

std::string randomQuery() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return "n=" + std::to_string(std::uniform_real_distribution<double>(0, 1)(random));
}

// The server side. Download bodies come in paced 64 KiB pieces so that four
// connections do not take the machine; sendingUntil (when set) is when the
// server stops sending body bytes, keeping its connections open.
struct OpenSpeedTestLike {
    explicit OpenSpeedTestLike(std::optional<Clock::time_point> sendingUntil = std::nullopt)
        : until(sendingUntil), server([this](TestStream& stream) { serve(stream); }) {}

    void serve(TestStream& stream) {
        static const std::string piece(65536, 'x');
        while (auto head = stream.readHead()) {
            if (head->rfind("GET /downloading", 0) == 0) {
                ++downloads;
                if (!stream.write("HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n")) return;
                for (;;) {
                    if (until && Clock::now() >= *until) {
                        stream.waitForClose(30s);
                        return;
                    }
                    if (!stream.write(piece)) return;
                    std::this_thread::sleep_for(1ms);
                }
            } else if (head->rfind("POST /upload", 0) == 0) {
                ++uploads;
                const auto length = TestStream::contentLength(*head).value_or(0);
                if (!stream.readBody(length, [](const std::uint8_t*, std::size_t, std::int64_t) {
                        std::this_thread::sleep_for(200us);
                    }))
                    return;
                if (!stream.write(ok)) return;
            } else if (head->rfind("GET /upload", 0) == 0) {
                ++pings;
                if (!stream.write(ok)) return;
            } else {
                if (!stream.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")) return;
            }
        }
    }

    HTTPEndpoint endpoint() const { return {"127.0.0.1", server.port(), false, false}; }

    std::optional<Clock::time_point> until;
    std::atomic<int> downloads{0}, uploads{0}, pings{0};
    TestServer server;  // last: its threads stop before the counters go
};

HTTPRequest downloadRequest() { return {"GET", "/downloading?" + randomQuery(), {}, 0}; }
HTTPRequest pingRequest() { return {"GET", "/upload?" + randomQuery(), {}, 0}; }
HTTPRequest uploadRequest() { return HTTPRequest::post("/upload?" + randomQuery(), 4 << 20); }

// Hooks as the OpenSpeedTest engine builds them: the loops of SpeedLoops.
TransferPhase::Hooks httpHooks(HTTPEndpoint endpoint, bool upload) {
    TransferPhase::Hooks hooks;
    hooks.worker = [endpoint, upload](int, ByteCounter& counter, ActivityClock& clock, WorkerHealth& health,
                                      std::stop_token stop) {
        SpeedLoops::worker(endpoint, NetworkRoute{}, health, clock, upload ? uploadRequest : downloadRequest,
                           upload ? nullptr : &counter, upload ? &counter : nullptr, {}, stop);
    };
    hooks.probe = [endpoint](int index, LatencyCollector& collector, std::stop_token stop) {
        SpeedLoops::probe(endpoint, NetworkRoute{}, index, collector, 0.1, pingRequest, stop);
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

std::string failureText(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

TEST(LoopbackPhaseTests, FixedDurationDownloadWithFourConnections) {
    OpenSpeedTestLike server;
    SpeedEventStream stream;
    const UptimeInstant testStart = UptimeClock::now();
    const auto began = Clock::now();
    const auto outcome = TransferPhase::run(SpeedPhase::download, FixedDurationPolicy(3, 4, 0.3), 100ms, testStart,
                                            false, 2, 9, httpHooks(server.endpoint(), false), stream.sink());
    const auto took = Clock::now() - began;

    // Ends on time: three seconds after the first byte, at a tick.
    EXPECT_GE(outcome.seconds, 3.0);
    EXPECT_LT(took, 8s);
    EXPECT_EQ(outcome.connections, 4);
    EXPECT_GE(server.downloads.load(), 4);
    EXPECT_GT(outcome.mbps, 0);
    EXPECT_GT(outcome.measuredSeconds, 0);
    EXPECT_LT(outcome.measuredSeconds, outcome.seconds);  // the ramp is left out
    ASSERT_FALSE(outcome.timeline.empty());
    EXPECT_LE(outcome.timeline.size(), 80u);
    EXPECT_DOUBLE_EQ(outcome.timelineInterval, 0.25);

    // Latency samples from each of the two fixed probes, none from workers.
    ASSERT_EQ(outcome.latency.size(), 2u);
    EXPECT_FALSE(outcome.latency.at(0).empty());
    EXPECT_FALSE(outcome.latency.at(1).empty());
    EXPECT_GT(server.pings.load(), 0);

    const auto progress = progressOf(stream);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().phase, SpeedPhase::download);
    EXPECT_GE(progress.back().testElapsed, progress.back().phaseElapsed);
    EXPECT_LE(progress.back().bytes, outcome.bytes);
    EXPECT_TRUE(progress.back().latencyMs.has_value());
    EXPECT_GT(progress.back().latencySamples, 0);

    const auto record = TransferPhase::transfer(outcome, FastLatency::loaded(outcome.latency));
    EXPECT_EQ(record.mbps, outcome.mbps);
    EXPECT_EQ(record.bytes, outcome.bytes);
    EXPECT_EQ(record.connections, 4);
    ASSERT_TRUE(record.loadedLatencyMs.has_value());
    ASSERT_TRUE(record.loadedLatencyMeanMs.has_value());
    EXPECT_GT(record.loadedLatencySamples, 0);
    ASSERT_TRUE(record.timeline.has_value());
    EXPECT_EQ(record.timeline->size(), outcome.timeline.size());
    EXPECT_EQ(record.timelineInterval, 0.25);
}

TEST(LoopbackPhaseTests, FastPolicyUploadEndsWhenStable) {
    OpenSpeedTestLike server;
    SpeedEventStream stream;
    // A looser band than the internet test's so the shared machine's noise
    // cannot keep it running to the maximum.
    const StableDeltaStopper stopper{2, 20, 15, 6};
    const auto outcome =
        TransferPhase::run(SpeedPhase::upload, FastThroughputPolicy(stopper, 2, 3), 100ms, UptimeClock::now(), true, 0,
                           9, httpHooks(server.endpoint(), true), stream.sink());
    EXPECT_GT(outcome.seconds, 2.0);
    EXPECT_LT(outcome.seconds, 20.0);  // stable before the maximum
    EXPECT_GT(outcome.mbps, 0);
    EXPECT_GT(outcome.measuredSeconds, 0);
    EXPECT_GE(server.uploads.load(), 1);
    EXPECT_GE(outcome.connections, 1);
    EXPECT_LE(outcome.connections, 3);
    EXPECT_FALSE(outcome.latency.empty());  // a probe beside each worker
    for (const auto& [index, samples] : outcome.latency) EXPECT_LT(index, outcome.connections);
    EXPECT_LE(outcome.timeline.size(), 80u);
}

TEST(LoopbackPhaseTests, ServerThatStopsSendingFailsThePhaseAtTheStallTime) {
    OpenSpeedTestLike server(Clock::now() + 1s);
    SpeedEventStream stream;
    const auto began = Clock::now();
    const std::string text = failureText([&] {
        TransferPhase::run(SpeedPhase::download, FixedDurationPolicy(20, 2, 0.5), 100ms, UptimeClock::now(), false, 0,
                           2, httpHooks(server.endpoint(), false), stream.sink());
    });
    const auto took = Clock::now() - began;
    EXPECT_EQ(text, NetworkFailure::stalled(2).what());
    EXPECT_GE(took, 3s);  // one second of bytes, then more than two without
    EXPECT_LT(took, 7s);
    const auto progress = progressOf(stream);
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(progress.back().bytes, 0u);
    EXPECT_GT(progress.back().phaseElapsed, 3.0);
}

TEST(LoopbackPhaseTests, AllConnectionsRefusedFailsWithTheRefusedText) {
    const std::uint16_t port = testing::freePort();
    ASSERT_NE(port, 0);
    const HTTPEndpoint nowhere{"127.0.0.1", port, false, false};
    SpeedEventStream stream;
    const auto began = Clock::now();
    const std::string text = failureText([&] {
        TransferPhase::run(SpeedPhase::download, FixedDurationPolicy(10, 1, 1), 100ms, UptimeClock::now(), false, 1, 9,
                           httpHooks(nowhere, false), stream.sink());
    });
    EXPECT_EQ(text, NetworkFailure::refused("127.0.0.1:" + std::to_string(port)).what());
    EXPECT_GE(Clock::now() - began, 500ms);  // three attempts, two pauses of 0.25 s
    EXPECT_LT(Clock::now() - began, 5s);
}

TEST(SpeedLoopsTests, WorkerGivesUpOnTheThirdErrorStatus) {
    std::atomic<int> requests{0};
    TestServer server([&](TestStream& stream) {
        while (stream.readHead()) {
            ++requests;
            if (!stream.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")) return;
        }
    });
    WorkerHealth health;
    ActivityClock clock;
    ByteCounter counter;
    SpeedLoops::worker({"127.0.0.1", server.port(), false, false}, NetworkRoute{}, health, clock, downloadRequest,
                       &counter, nullptr, {}, {});
    EXPECT_EQ(requests.load(), 3);
    EXPECT_EQ(health.alive(), 0);
    EXPECT_EQ(health.started(), 1);
    ASSERT_NE(health.lastError(), nullptr);
    EXPECT_EQ(failureText([&] { std::rethrow_exception(health.lastError()); }),
              "O servidor respondeu 404 (endereço não encontrado)");
    EXPECT_EQ(clock.state().active, 0);
    EXPECT_GT(clock.activeSeconds(UptimeClock::now()), 0);
}

// The server's reason phrase is its own (English, or anything): the text
// the user reads names the code, in Portuguese for the common ones.
TEST(SpeedLoopsTests, AnErrorStatusReadsInPortuguese) {
    for (const auto& [status, text] : std::vector<std::pair<int, std::string>>{
             {500, "O servidor respondeu 500 (erro interno do servidor)"},
             {503, "O servidor respondeu 503 (serviço indisponível)"},
             {403, "O servidor respondeu 403 (acesso negado)"},
             {413, "O servidor respondeu 413 (envio grande demais)"},
             {429, "O servidor respondeu 429 (pedidos demais)"},
             {418, "O servidor respondeu 418"},
             {302, "O servidor respondeu 302"},
         })
        EXPECT_EQ(SpeedLoops::statusFailureText(status), text);
}

TEST(SpeedLoopsTests, WorkerTriesARefusingServerThreeTimes) {
    const std::uint16_t port = testing::freePort();
    WorkerHealth health;
    ActivityClock clock;
    const auto began = Clock::now();
    SpeedLoops::worker({"127.0.0.1", port, false, false}, NetworkRoute{}, health, clock, downloadRequest, nullptr,
                       nullptr, {}, {});
    EXPECT_GE(Clock::now() - began, 500ms);  // two pauses of 0.25 s
    EXPECT_EQ(health.alive(), 0);
    EXPECT_EQ(health.started(), 1);
    ASSERT_NE(health.lastError(), nullptr);
    EXPECT_EQ(failureText([&] { std::rethrow_exception(health.lastError()); }),
              NetworkFailure::refused("127.0.0.1:" + std::to_string(port)).what());
    EXPECT_EQ(clock.activeSeconds(UptimeClock::now()), 0);  // connecting is not request time
}

TEST(SpeedLoopsTests, WorkerReconnectsWithoutFailuresWhenTheServerClosesEachTime) {
    TestServer server([](TestStream& stream) {
        if (stream.readHead()) stream.write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
    });
    WorkerHealth health;
    ActivityClock clock;
    ByteCounter counter;
    std::stop_source stop;
    int completed = 0;
    SpeedLoops::worker(
        {"127.0.0.1", server.port(), false, false}, NetworkRoute{}, health, clock, downloadRequest, &counter, nullptr,
        [&] {
            if (++completed == 5) stop.request_stop();
        },
        stop.get_token());
    EXPECT_EQ(completed, 5);
    EXPECT_EQ(counter.value(), 25u);
    EXPECT_EQ(server.connections(), 5);
    EXPECT_EQ(health.lastError(), nullptr);
}

TEST(SpeedLoopsTests, StopDuringTheRetryPauseEndsTheWorkerAtOnce) {
    // Every connection is closed before a response: a failure, then a pause.
    TestServer server([](TestStream& stream) { (void)stream.readHead(); });
    WorkerHealth health;
    ActivityClock clock;
    std::stop_source stop;
    auto worker = std::async(std::launch::async, [&] {
        SpeedLoops::worker({"127.0.0.1", server.port(), false, false}, NetworkRoute{}, health, clock, downloadRequest,
                           nullptr, nullptr, {}, stop.get_token());
    });
    while (!health.lastError()) std::this_thread::sleep_for(5ms);
    stop.request_stop();
    ASSERT_EQ(worker.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(server.connections(), 1);  // no further attempt
    EXPECT_EQ(health.alive(), 0);
}

TEST(SpeedLoopsTests, ProbeSpacesRequestsByTheIntervalLessTheFirstByteTime) {
    std::mutex mutex;
    std::vector<Clock::time_point> arrivals;
    TestServer server([&](TestStream& stream) {
        while (stream.readHead()) {
            {
                std::lock_guard lock(mutex);
                arrivals.push_back(Clock::now());
            }
            std::this_thread::sleep_for(30ms);
            if (!stream.write(ok)) return;
        }
    });
    LatencyCollector collector;
    std::stop_source stop;
    auto probe = std::async(std::launch::async, [&] {
        SpeedLoops::probe({"127.0.0.1", server.port(), false, false}, NetworkRoute{}, 7, collector, 0.25, pingRequest,
                          stop.get_token());
    });
    std::this_thread::sleep_for(1s);
    stop.request_stop();
    ASSERT_EQ(probe.wait_for(2s), std::future_status::ready);
    const auto samples = collector.snapshot();
    ASSERT_EQ(samples.size(), 1u);
    ASSERT_GE(samples.at(7).size(), 2u);
    for (double ms : samples.at(7)) EXPECT_GE(ms, 30.0);
    // One keep-alive connection, and requests about 0.25 s apart: at most
    // five in the second (without the pause there would be some thirty).
    std::lock_guard lock(mutex);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_LE(arrivals.size(), 5u);
}

TEST(SpeedLoopsTests, ProbeWithoutAServerGivesUpSilently) {
    LatencyCollector collector;
    const auto began = Clock::now();
    SpeedLoops::probe({"127.0.0.1", testing::freePort(), false, false}, NetworkRoute{}, 0, collector, 0.1, pingRequest,
                      {});
    // Five attempts with four pauses of 0.3 s between them.
    EXPECT_GE(Clock::now() - began, 1200ms);
    EXPECT_TRUE(collector.snapshot().empty());
}

}  // namespace
}  // namespace kestrava
