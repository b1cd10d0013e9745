#pragma once
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Engine/Internet/FastServerList.hpp"
#include "SpeedTest/Engine/Internet/FastServiceSettings.hpp"
#include "SpeedTest/Engine/Measurement/LossMonitor.hpp"
#include "SpeedTest/Engine/Measurement/SpeedEventSink.hpp"
#include "SpeedTest/HTTP/NetworkRoute.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Statistics/StableDeltaStopper.hpp"

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <vector>

namespace kestrava {

// The internet speed test on one interface: the service's token and test
// servers, the idle latency by HTTP probes, then download and upload with a
// growing number of connections until the speed is stable (latency under
// load measured beside them), and ICMP loss towards the router and a public
// address for the whole test. One engine serves one test; run() blocks the
// calling thread and a stop request ends it with CancellationError.
class FastSpeedEngine {
public:
    struct Configuration {
        int maxConnections = 0;
        std::chrono::nanoseconds interval{0};  // tick of the idle loop and of the phases
        StableDeltaStopper stopper;
        double minDuration = 0;  // phase seconds before the stop rule is asked
        int unloadedConnections = 0;
        double unloadedMinSeconds = 0;
        std::int64_t unloadedMinSamples = 0;
        double unloadedMaxSeconds = 0;
        double loadedProbeInterval = 0;  // seconds between loaded-latency probes
        bool measureLoss = false;
        long long maxPayloadBytes = 0;  // largest range asked of a server

        // The values every test of the internet model runs with.
        static Configuration standard();
    };

    // A phase whose byte total stays put this long has stalled.
    static constexpr double stallTimeout = 9;
    // The idle phase gives up after this long without a single sample.
    static constexpr double idleSilenceSeconds = 9;
    static constexpr int timelinePoints = 80;

    FastSpeedEngine(NetworkContext context, Configuration configuration, FastServiceSettings service);
    // The service as the user defaults describe it.
    FastSpeedEngine(NetworkContext context, Configuration configuration);

    // Throws SpeedTestFailure (fastUnavailable) when the service cannot give
    // its servers, the download's failure, or CancellationError.
    SpeedTestResult run(const SpeedEventSink& events, std::stop_token stop = {});

    // The loss watch's targets: the router (when the context has one), then
    // the configured public address; none when loss is not measured.
    std::vector<LossMonitor::Target> lossTargets() const;

    const NetworkContext& context() const noexcept { return context_; }
    const Configuration& configuration() const noexcept { return configuration_; }
    const FastServiceSettings& service() const noexcept { return service_; }

private:
    SpeedTestResult::IdleLatency measureIdleLatency(const std::vector<FastTarget>& targets, const NetworkRoute& route,
                                                    UptimeInstant testStart, const SpeedEventSink& events,
                                                    std::stop_token stop);
    SpeedTestResult::Transfer transfer(SpeedDirection direction, const std::vector<FastTarget>& targets,
                                       const NetworkRoute& route, UptimeInstant testStart, const SpeedEventSink& events,
                                       std::stop_token stop);

    NetworkContext context_;
    Configuration configuration_;
    FastServiceSettings service_;
};

}  // namespace kestrava
