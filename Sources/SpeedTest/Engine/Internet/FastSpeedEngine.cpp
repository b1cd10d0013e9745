#include "SpeedTest/Engine/Internet/FastSpeedEngine.hpp"

#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "Platform/UptimeClock.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Engine/Internet/FastAPI.hpp"
#include "SpeedTest/Engine/Internet/FastRangeSizer.hpp"
#include "SpeedTest/Engine/Internet/FastServerDirectory.hpp"
#include "SpeedTest/Engine/Internet/SpeedTestFailure.hpp"
#include "SpeedTest/Engine/Measurement/FastThroughputPolicy.hpp"
#include "SpeedTest/Engine/Measurement/SpeedLoops.hpp"
#include "SpeedTest/Engine/Measurement/StopSleep.hpp"
#include "SpeedTest/Engine/Measurement/TaskGroup.hpp"
#include "SpeedTest/Engine/Measurement/TransferPhase.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"
#include "SpeedTest/Results/Uuid.hpp"
#include "SpeedTest/Statistics/FastLatency.hpp"
#include "SpeedTest/Statistics/SpeedMath.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace kestrava {

namespace {

double secondsSince(UptimeInstant start) { return secondsBetween(start, UptimeClock::now()); }

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// The endpoint of a listed server, with its certificate checked.
std::optional<HTTPEndpoint> endpointFor(const FastTarget& target) { return HTTPEndpoint::from(target.url, false); }

// The ICMP watch on a thread of its own, from the end of the connecting
// phase until the upload has ended.
class LossWatch {
public:
    LossWatch(std::vector<LossMonitor::Target> targets, std::uint32_t interfaceIndex, std::stop_token stop)
        : monitor_(std::move(targets), interfaceIndex, LossMonitor::defaultInterval, LossMonitor::defaultTimeout),
          group_(stop) {
        if (!monitor_.targets().empty())
            group_.spawn("Kestrava.speed.internet.loss", QualityOfService::utility,
                         [this](std::stop_token token) { monitor_.run(token); });
    }
    ~LossWatch() { cancel(); }

    // On a failure: the thread is told to end; the destructor joins it.
    void cancel() noexcept {
        monitor_.stop();
        group_.cancel();
    }
    std::vector<SpeedTestResult::PacketLoss> stop() {
        cancel();
        group_.wait();
        return monitor_.packetLoss();
    }
    std::optional<std::string> unmeasured() const { return monitor_.unmeasured(); }

private:
    LossMonitor monitor_;
    TaskGroup group_;
};

}  // namespace

FastSpeedEngine::Configuration FastSpeedEngine::Configuration::standard() {
    Configuration c;
    c.maxConnections = 8;
    c.interval = std::chrono::milliseconds(150);
    c.stopper = StableDeltaStopper{7, 30, 2, 6};
    c.minDuration = 5;
    c.unloadedConnections = 5;
    c.unloadedMinSeconds = 5;
    c.unloadedMinSamples = 50;
    c.unloadedMaxSeconds = 20;
    c.loadedProbeInterval = 1.0;
    c.measureLoss = true;
    c.maxPayloadBytes = 26'214'400;
    return c;
}

FastSpeedEngine::FastSpeedEngine(NetworkContext context, Configuration configuration, FastServiceSettings service)
    : context_(std::move(context)), configuration_(configuration), service_(std::move(service)) {}

FastSpeedEngine::FastSpeedEngine(NetworkContext context, Configuration configuration)
    : FastSpeedEngine(std::move(context), configuration, FastServiceSettings::read(UserDefaults::standard())) {}

std::vector<LossMonitor::Target> FastSpeedEngine::lossTargets() const {
    std::vector<LossMonitor::Target> targets;
    if (!configuration_.measureLoss) return targets;
    if (context_.gateway) targets.push_back({*context_.gateway, LossMonitor::Role::gateway});
    targets.push_back({service_.lossAddress, LossMonitor::Role::internet});
    return targets;
}

SpeedTestResult FastSpeedEngine::run(const SpeedEventSink& events, std::stop_token stop) {
    const UptimeInstant testStart = UptimeClock::now();
    const auto date = std::chrono::system_clock::now();
    events.yield(SpeedEvent::phase(SpeedPhase::connecting));
    events.yield(SpeedEvent::status("Preparando a interface " + context_.interfaceName + "…"));

    std::vector<std::string> warnings;
    const NetworkRoute route = NetworkRoute::resolve(context_);
    if (route.warning) {
        warnings.push_back(*route.warning);
        events.yield(SpeedEvent::warning(*route.warning));
    }

    std::optional<std::int64_t> mtu;
    for (const auto& interface : InterfaceInventory::snapshot())
        if (interface.bsdName == context_.interfaceName) {
            mtu = interface.mtu;
            break;
        }
    throwIfStopped(stop);

    events.yield(SpeedEvent::status("Buscando servidores no " + service_.serviceName + "…"));
    const FastServerDirectory directory(route, service_);
    FastServerList list;
    FastServerDirectory::Token used;
    try {
        list = directory.serverList(directory.token(stop), stop, &used);
    } catch (const NetworkFailure& failure) {
        const std::string detail = failure.what();
        throw SpeedTestFailure::fastUnavailable(service_.serviceName, detail.empty() ? "sem resposta" : detail);
    } catch (const FastAPI::APIError& error) {
        const std::string detail = error.what();
        throw SpeedTestFailure::fastUnavailable(service_.serviceName, detail.empty() ? "erro na API" : detail);
    }
    throwIfStopped(stop);

    SpeedTestResult::InternetInfo internet;
    internet.isp = list.client.isp;
    internet.asn = list.client.asn;
    internet.publicIP = list.client.ip;
    internet.clientCity = list.client.city;
    internet.clientCountry = list.client.country;
    for (const auto& target : list.targets) internet.servers.push_back({target.url.host, target.city, target.country});
    // Only a list obtained with the page's token counts as scraped: after a
    // refused page token the test ran on the built-in one.
    internet.tokenScraped = used.scraped;
    events.yield(SpeedEvent::internetInfo(internet));

    LossWatch loss(lossTargets(), context_.interfaceIndex, stop);

    SpeedTestResult result(Uuid::random(), date, SpeedTestKind::internet, SpeedTestResult::InterfaceInfo(context_, mtu),
                           std::nullopt, std::nullopt, std::nullopt, {}, internet, std::nullopt, std::nullopt, 0, {});

    events.yield(SpeedEvent::phase(SpeedPhase::latency));
    events.yield(SpeedEvent::status("Medindo a latência sem carga…"));
    try {
        result.idle = measureIdleLatency(list.targets, route, testStart, events, stop);
        events.yield(SpeedEvent::idleLatency(*result.idle));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        if (stop.stop_requested()) throw CancellationError();
        const std::string text = std::string("Latência sem carga não medida: ") + error.what();
        warnings.push_back(text);
        events.yield(SpeedEvent::warning(text));
    }

    events.yield(SpeedEvent::phase(SpeedPhase::download));
    events.yield(SpeedEvent::status("Medindo o download…"));
    result.download = transfer(SpeedDirection::download, list.targets, route, testStart, events, stop);
    events.yield(SpeedEvent::transfer(SpeedDirection::download, *result.download));

    events.yield(SpeedEvent::phase(SpeedPhase::upload));
    events.yield(SpeedEvent::status("Medindo o upload…"));
    try {
        result.upload = transfer(SpeedDirection::upload, list.targets, route, testStart, events, stop);
        events.yield(SpeedEvent::transfer(SpeedDirection::upload, *result.upload));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        if (stop.stop_requested()) throw CancellationError();
        const std::string text = std::string("Upload não medido: ") + error.what();
        warnings.push_back(text);
        events.yield(SpeedEvent::warning(text));
    }

    result.packetLoss = loss.stop();
    if (auto why = loss.unmeasured()) {
        warnings.push_back(*why);
        events.yield(SpeedEvent::warning(*why));
    }
    result.durationSeconds = secondsSince(testStart);
    result.warnings = std::move(warnings);
    events.yield(SpeedEvent::phase(SpeedPhase::done));
    return result;
}

SpeedTestResult::IdleLatency FastSpeedEngine::measureIdleLatency(const std::vector<FastTarget>& targets,
                                                                 const NetworkRoute& route, UptimeInstant testStart,
                                                                 const SpeedEventSink& events, std::stop_token stop) {
    LatencyCollector collector;
    const UptimeInstant phaseStart = UptimeClock::now();
    {
        TaskGroup group(stop);
        for (int i = 0; i < configuration_.unloadedConnections && !targets.empty(); ++i) {
            const FastTarget& target = targets[static_cast<std::size_t>(i) % targets.size()];
            const auto endpoint = endpointFor(target);
            if (!endpoint) continue;
            const URL probeURL = FastAPI::rangeURL(target.url, 0);
            group.spawn("Kestrava.speed.internet.idle." + std::to_string(i), QualityOfService::userInitiated,
                        [&route, &collector, endpoint = *endpoint, probeURL, i](std::stop_token token) {
                            SpeedLoops::probe(
                                endpoint, route, i, collector, 0,
                                [&probeURL] { return HTTPRequest::post(probeURL.requestTarget(), 0); }, token);
                        });
        }
        const auto interval =
            std::max<std::chrono::nanoseconds>(configuration_.interval, TransferPhase::minimumInterval);
        for (;;) {
            if (!sleepUnlessStopped(interval, stop)) break;
            const auto figure = FastLatency::unloaded(collector.snapshot());
            const double elapsed = secondsSince(phaseStart);
            SpeedProgress progress;
            progress.phase = SpeedPhase::latency;
            progress.testElapsed = secondsSince(testStart);
            progress.phaseElapsed = elapsed;
            progress.connections = configuration_.unloadedConnections;
            progress.latencyMs = figure.ms;
            progress.latencySamples = figure.count;
            events.yield(SpeedEvent::progress(progress));
            if (elapsed > configuration_.unloadedMinSeconds && figure.count > configuration_.unloadedMinSamples) break;
            if (elapsed > configuration_.unloadedMaxSeconds) break;
            if (elapsed > idleSilenceSeconds && figure.count == 0) break;
        }
        group.cancel();
        group.wait();
    }
    throwIfStopped(stop);

    const auto samples = collector.snapshot();
    const auto figure = FastLatency::unloaded(samples);
    if (!figure.ms) throw NetworkFailure::timeout("servidores do " + service_.serviceName);

    // The connection with the lowest 10th percentile names the server.
    int best = -1;
    double bestValue = std::numeric_limits<double>::infinity();
    for (const auto& [index, values] : samples) {
        const double value = SpeedMath::percentile(values, 10).value_or(std::numeric_limits<double>::infinity());
        if (best < 0 || value < bestValue) {
            best = index;
            bestValue = value;
        }
    }
    SpeedTestResult::IdleLatency idle;
    idle.ms = *figure.ms;
    idle.samples = figure.count;
    if (const auto found = samples.find(best); found != samples.end()) {
        idle.meanMs = SpeedMath::mean(found->second);
        idle.jitterMs = SpeedMath::meanAbsoluteDifference(found->second);
        const FastTarget& target = targets[static_cast<std::size_t>(best) % targets.size()];
        const std::string& host = target.url.host;
        if (target.city) {
            const std::string city = SpeedTestResult::ServerInfo{"", target.city, std::nullopt}.place();
            idle.server = city + " · " + host;
        } else {
            idle.server = host;
        }
    }
    return idle;
}

SpeedTestResult::Transfer FastSpeedEngine::transfer(SpeedDirection direction, const std::vector<FastTarget>& targets,
                                                    const NetworkRoute& route, UptimeInstant testStart,
                                                    const SpeedEventSink& events, std::stop_token stop) {
    FastRangeSizer sizer(configuration_.maxPayloadBytes);
    const bool download = direction == SpeedDirection::download;
    const double probeInterval = configuration_.loadedProbeInterval;

    TransferPhase::Hooks hooks;
    hooks.worker = [&](int index, ByteCounter& bytes, ActivityClock& activity, WorkerHealth& health,
                       std::stop_token token) {
        if (targets.empty()) return;
        const FastTarget& target = targets[static_cast<std::size_t>(index) % targets.size()];
        const auto endpoint = endpointFor(target);
        if (!endpoint) return;
        const std::string key = target.url.host;
        const auto request = [&]() {
            const long long size = sizer.size(key);
            const std::string path = FastAPI::rangeURL(target.url, size).requestTarget();
            return download ? HTTPRequest{"GET", path, {}, 0} : HTTPRequest::post(path, size);
        };
        SpeedLoops::worker(
            *endpoint, route, health, activity, request, download ? &bytes : nullptr, download ? nullptr : &bytes,
            [&] { sizer.completed(key); }, token);
    };
    hooks.probe = [&](int index, LatencyCollector& collector, std::stop_token token) {
        if (targets.empty()) return;
        const FastTarget& target = targets[static_cast<std::size_t>(index) % targets.size()];
        const auto endpoint = endpointFor(target);
        if (!endpoint) return;
        const std::string path = FastAPI::rangeURL(target.url, 0).requestTarget();
        SpeedLoops::probe(
            *endpoint, route, index, collector, probeInterval, [&path] { return HTTPRequest::post(path, 0); }, token);
    };
    hooks.loadedLatency = [](const LatencyCollector::Samples& samples) { return FastLatency::loaded(samples); };

    const SpeedPhase phase = download ? SpeedPhase::download : SpeedPhase::upload;
    FastThroughputPolicy policy(configuration_.stopper, configuration_.minDuration, configuration_.maxConnections);
    const TransferOutcome outcome = TransferPhase::run(phase, policy, configuration_.interval, testStart, true, 0,
                                                       stallTimeout, hooks, events, stop);
    return TransferPhase::transfer(outcome, FastLatency::loaded(outcome.latency));
}

}  // namespace kestrava
