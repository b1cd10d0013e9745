#pragma once
#include "SpeedTest/Engine/Measurement/ActivityClock.hpp"
#include "SpeedTest/Engine/Measurement/LatencyCollector.hpp"
#include "SpeedTest/Engine/Measurement/SpeedEventSink.hpp"
#include "SpeedTest/Engine/Measurement/SpeedPhase.hpp"
#include "SpeedTest/Engine/Measurement/ThroughputPolicy.hpp"
#include "SpeedTest/Engine/Measurement/WorkerHealth.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Statistics/FastLatency.hpp"
#include "SpeedTest/Transfer/ByteCounter.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

namespace kestrava {

// What one download or upload phase measured.
struct TransferOutcome {
    double mbps = 0;
    std::uint64_t bytes = 0;
    double seconds = 0;
    double measuredSeconds = 0;
    int connections = 0;
    LatencyCollector::Samples latency;
    std::vector<double> timeline;
    double timelineInterval = 0;
};

// Runs one transfer phase of an HTTP speed test: staggered workers and
// latency probes on threads of their own, the policy ticked at a fixed
// interval with one progress event per tick, stalled and dead phases
// detected, and the phase condensed into an outcome.
struct TransferPhase {
    TransferPhase() = delete;

    // Bodies run on their own threads and must end soon after their stop
    // token is set; they may be called concurrently.
    struct Hooks {
        std::function<void(int index, ByteCounter&, ActivityClock&, WorkerHealth&, std::stop_token)> worker;
        std::function<void(int index, LatencyCollector&, std::stop_token)> probe;
        std::function<FastLatency::Figure(const LatencyCollector::Samples&)> loadedLatency;
    };

    // The shortest pause between ticks: a zero interval would spin.
    static constexpr std::chrono::milliseconds minimumInterval{10};
    static constexpr int timelinePoints = 80;

    // Throws the last worker failure (or NetworkFailure closed / stalled)
    // when the phase dies or stalls, CancellationError when stop is
    // requested, the first failure a hook threw, and std::invalid_argument
    // for a negative fixedProbes or a stall time-out that is negative or not
    // a number (infinity turns stall detection off).
    template <ThroughputPolicy Policy>
    static TransferOutcome run(SpeedPhase phase, Policy policy, std::chrono::nanoseconds interval,
                               UptimeInstant testStart, bool probesPerWorker, int fixedProbes, double stallTimeout,
                               const Hooks& hooks, const SpeedEventSink& events, std::stop_token stop = {}) {
        PolicyCalls calls{
            [&policy](double e, std::uint64_t b, double a, int w) { return policy.tick(e, b, a, w); },
            [&policy](double e, std::uint64_t b) { return policy.final(e, b); },
        };
        return runWith(phase, calls, interval, testStart, probesPerWorker, fixedProbes, stallTimeout, hooks, events,
                       stop);
    }

    static SpeedTestResult::Transfer transfer(const TransferOutcome& outcome, const FastLatency::Figure& loadedLatency);

private:
    struct PolicyCalls {
        std::function<ThroughputTick(double, std::uint64_t, double, int)> tick;
        std::function<ThroughputFinal(double, std::uint64_t)> final;
    };
    static TransferOutcome runWith(SpeedPhase phase, const PolicyCalls& policy, std::chrono::nanoseconds interval,
                                   UptimeInstant testStart, bool probesPerWorker, int fixedProbes, double stallTimeout,
                                   const Hooks& hooks, const SpeedEventSink& events, std::stop_token stop);
};

}  // namespace kestrava
