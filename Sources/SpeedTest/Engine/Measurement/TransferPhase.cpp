#include "SpeedTest/Engine/Measurement/TransferPhase.hpp"

#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Engine/Measurement/StopSleep.hpp"
#include "SpeedTest/Engine/Measurement/TaskGroup.hpp"
#include "SpeedTest/Engine/Measurement/Timeline.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"
#include "SpeedTest/Statistics/SpeedMath.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace kestrava {

namespace {

std::int64_t wholeSeconds(double seconds) {
    if (!(seconds < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(seconds);
}

}  // namespace

TransferOutcome TransferPhase::runWith(SpeedPhase phase, const PolicyCalls& policy, std::chrono::nanoseconds interval,
                                       UptimeInstant testStart, bool probesPerWorker, int fixedProbes,
                                       double stallTimeout, const Hooks& hooks, const SpeedEventSink& events,
                                       std::stop_token stop) {
    if (fixedProbes < 0) throw std::invalid_argument("fixedProbes must not be negative");
    if (!(stallTimeout >= 0)) throw std::invalid_argument("stallTimeout must be a number of seconds, at least 0");
    if (interval < minimumInterval) interval = minimumInterval;

    ByteCounter counter;
    ActivityClock clock;
    LatencyCollector collector;
    WorkerHealth health;
    const UptimeInstant start = UptimeClock::now();
    std::vector<Timeline::Point> points;

    // Declared after what its threads use, so it joins them before those go.
    TaskGroup group(stop);
    int workers = 0;
    std::uint64_t lastBytesSeen = 0;
    UptimeInstant lastProgressAt = start;

    auto addProbe = [&](int index) {
        group.spawn("Kestrava.speed.latency." + std::to_string(index), QualityOfService::userInitiated,
                    [&hooks, &collector, index](std::stop_token token) { hooks.probe(index, collector, token); });
    };
    auto addWorker = [&] {
        const int index = workers;
        group.spawn("Kestrava.speed.transfer." + std::to_string(index), QualityOfService::userInitiated,
                    [&hooks, &counter, &clock, &health, index](std::stop_token token) {
                        hooks.worker(index, counter, clock, health, token);
                    });
        if (probesPerWorker) addProbe(index);
        ++workers;
    };
    // Every way out of the loop but the policy's end: stop the threads, wait
    // for them, then let the error leave.
    auto fail = [&](std::exception_ptr error) {
        group.cancel();
        group.wait();
        // A stop closes the connections under the workers, so what they
        // report after one is the stop, not a failure of the network.
        if (stop.stop_requested()) throw CancellationError();
        std::rethrow_exception(error);
    };

    for (int i = 0; i < fixedProbes; ++i) addProbe(i);
    addWorker();

    double seconds = 0;
    for (;;) {
        if (!sleepUnlessStopped(interval, group.token())) {
            if (stop.stop_requested()) fail(std::make_exception_ptr(CancellationError()));
            if (auto error = group.firstError()) fail(error);
            fail(std::make_exception_ptr(CancellationError()));
        }
        const UptimeInstant now = UptimeClock::now();
        const std::uint64_t bytes = counter.value();
        const double active = clock.activeSeconds(now);
        const double elapsed = secondsBetween(start, now);

        const ThroughputTick tick = policy.tick(elapsed, bytes, active, workers);
        const UptimeInstant progressAt = bytes == lastBytesSeen ? lastProgressAt : now;
        if (tick.windowMbps > 0 || !points.empty()) points.push_back({elapsed, tick.windowMbps});
        const FastLatency::Figure latency = hooks.loadedLatency(collector.snapshot());

        SpeedProgress progress;
        progress.phase = phase;
        progress.testElapsed = secondsBetween(testStart, now);
        progress.phaseElapsed = elapsed;
        progress.mbps = tick.mbps;
        progress.windowMbps = tick.windowMbps;
        progress.bytes = bytes;
        progress.connections = workers;
        progress.latencyMs = latency.ms;
        progress.latencySamples = latency.count;
        (void)events.yield(SpeedEvent::progress(progress));

        if (tick.done) {
            seconds = elapsed;
            break;
        }
        if (auto error = group.firstError()) fail(error);
        if (health.alive() == 0 && health.started() >= workers) {
            auto last = health.lastError();
            fail(last ? last : std::make_exception_ptr(NetworkFailure::closed()));
        }
        if (secondsBetween(progressAt, now) > stallTimeout) {
            auto last = health.lastError();
            fail(last ? last : std::make_exception_ptr(NetworkFailure::stalled(wholeSeconds(stallTimeout))));
        }
        while (workers < tick.connections) addWorker();
        lastBytesSeen = bytes;
        lastProgressAt = progressAt;
    }

    group.cancel();
    group.wait();

    TransferOutcome outcome;
    outcome.connections = workers;
    outcome.seconds = seconds;
    const Timeline::Reduced reduced = Timeline::downsample(points, seconds, timelinePoints);
    outcome.timeline = reduced.values;
    outcome.timelineInterval = reduced.interval;
    outcome.latency = collector.snapshot();
    outcome.bytes = counter.value();
    const ThroughputFinal final = policy.final(seconds, outcome.bytes);
    outcome.mbps = final.mbps;
    outcome.measuredSeconds = final.measuredSeconds;
    return outcome;
}

SpeedTestResult::Transfer TransferPhase::transfer(const TransferOutcome& outcome,
                                                  const FastLatency::Figure& loadedLatency) {
    SpeedTestResult::Transfer record;
    record.mbps = outcome.mbps;
    record.bytes = outcome.bytes;
    record.seconds = outcome.seconds;
    record.measuredSeconds = outcome.measuredSeconds;
    record.connections = outcome.connections;
    record.loadedLatencyMs = loadedLatency.ms;
    record.loadedLatencySamples = loadedLatency.count;
    std::vector<double> all;
    for (const auto& [index, samples] : outcome.latency) all.insert(all.end(), samples.begin(), samples.end());
    record.loadedLatencyMeanMs = SpeedMath::mean(all);
    if (!outcome.timeline.empty()) {
        record.timeline = outcome.timeline;
        record.timelineInterval = outcome.timelineInterval;
    }
    return record;
}

}  // namespace kestrava
