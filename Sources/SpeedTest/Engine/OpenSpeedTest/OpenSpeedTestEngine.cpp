#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestEngine.hpp"

#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Engine/Measurement/FixedDurationPolicy.hpp"
#include "SpeedTest/Engine/Measurement/LossMonitor.hpp"
#include "SpeedTest/Engine/Measurement/SpeedLoops.hpp"
#include "SpeedTest/Engine/Measurement/StopSleep.hpp"
#include "SpeedTest/Engine/Measurement/TaskGroup.hpp"
#include "SpeedTest/Engine/Measurement/TransferPhase.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/Statistics/FastLatency.hpp"
#include "SpeedTest/Statistics/SpeedMath.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <random>
#include <stdexcept>

namespace kestrava {

namespace {

bool isSuccess(std::int64_t status) { return status >= 200 && status <= 299; }

bool containsCaseInsensitive(std::string_view text, std::string_view word) {
    auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    return it != text.end();
}

double secondsSince(UptimeInstant start, UptimeInstant now) { return secondsBetween(start, now); }

std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Erro desconhecido.";
    }
}

// The check's connection is cancelled on every way out of the run.
struct CancelOnExit {
    std::unique_ptr<HTTPConnection>& connection;
    ~CancelOnExit() {
        if (connection) connection->cancel();
    }
};

}  // namespace

OpenSpeedTestEngine::OpenSpeedTestEngine(NetworkContext context, LANTarget target, Configuration configuration,
                                         std::optional<NetworkRoute> routeOverride)
    : context_(std::move(context)),
      target_(std::move(target)),
      configuration_(configuration),
      routeOverride_(std::move(routeOverride)) {}

OpenSpeedTestEngine::~OpenSpeedTestEngine() = default;

std::string OpenSpeedTestEngine::randomQueryValue() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const double value = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    // The shortest text that reads back as the value, in plain decimals:
    // never rounded up to 1, never in exponent form.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value < 1.0 ? value : 0.0, std::chars_format::fixed);
    return std::string(text, written.ptr);
}

HTTPRequest OpenSpeedTestEngine::pingRequest() { return {"GET", "/upload?n=" + randomQueryValue(), {}, 0}; }

HTTPRequest OpenSpeedTestEngine::downloadRequest() { return {"GET", "/downloading?n=" + randomQueryValue(), {}, 0}; }

HTTPRequest OpenSpeedTestEngine::uploadRequest(std::int64_t bodyBytes) {
    return HTTPRequest::post("/upload?n=" + randomQueryValue(), bodyBytes);
}

HTTPEndpoint OpenSpeedTestEngine::endpoint() const {
    return {target_.host.description(), target_.port, target_.https, target_.https};
}

HTTPConnection::Options OpenSpeedTestEngine::checkOptions() const {
    HTTPConnection::Options options;
    options.noDelay = true;
    options.connectTimeout = 4;
    options.stallTimeout = configuration_.pingTimeout;
    options.requestTimeout = 15;
    options.maxReceiveLength = 1'048'576;
    options.uploadBlocksInFlight = 4;
    return options;
}

std::unique_ptr<HTTPConnection> OpenSpeedTestEngine::connected(const NetworkRoute& route, std::stop_token stop) const {
    auto connection = std::make_unique<HTTPConnection>(endpoint(), route, checkOptions());
    try {
        connection->connect(stop);
    } catch (...) {
        connection->cancel();
        throw;
    }
    return connection;
}

OpenSpeedTestEngine::Check OpenSpeedTestEngine::checkServer(const NetworkRoute& route, std::stop_token stop) {
    Check check;
    auto& connection = check.connection;
    auto send = [&](const HTTPRequest& request, std::int64_t collectLimit) {
        if (!connection->isReusable()) {
            connection->cancel();
            connection.reset();
            connection = connected(route, stop);
        }
        return connection->perform(request, nullptr, nullptr, collectLimit, {}, stop);
    };
    auto status = [](const HTTPConnection::Response& response) { return std::to_string(response.head.status); };

    try {
        connection = connected(route, stop);

        const auto first = send(pingRequest(), firstAnswerLimit);
        if (first.head.status == 400 && containsCaseInsensitive(first.text(), "https"))
            throw OpenSpeedTestProblem::httpsRequired(target_);
        if (!isSuccess(first.head.status))
            throw OpenSpeedTestProblem::notOpenSpeedTest(target_, "GET /upload respondeu " + status(first) + ".");

        HTTPRequest ranged = downloadRequest();
        ranged.headers.push_back({"Range", "bytes=0-65535"});
        const auto download = send(ranged, 0);
        if (!isSuccess(download.head.status) || download.bodyBytes < 1)
            throw OpenSpeedTestProblem::notOpenSpeedTest(target_,
                                                         "GET /downloading respondeu " + status(download) + ".");

        const auto upload = send(uploadRequest(checkUploadBytes), 0);
        if (!isSuccess(upload.head.status))
            throw OpenSpeedTestProblem::notOpenSpeedTest(target_, "POST /upload respondeu " + status(upload) + ".");

        if (!connection->isReusable()) {
            connection->cancel();
            connection.reset();
            connection = connected(route, stop);
        }
        check.serverSoftware = download.head.value("Server");
        if (!check.serverSoftware) check.serverSoftware = first.head.value("Server");
        return check;
    } catch (const CancellationError&) {
        if (connection) connection->cancel();
        throw;
    } catch (...) {
        if (connection) connection->cancel();
        if (stop.stop_requested()) throw CancellationError();
        throw OpenSpeedTestProblem::from(std::current_exception(), target_);
    }
}

std::optional<SpeedTestResult::IdleLatency> OpenSpeedTestEngine::measurePing(
    std::unique_ptr<HTTPConnection>& connection, const NetworkRoute& route, UptimeInstant testStart,
    const SpeedEventSink& events, std::stop_token stop) {
    const UptimeInstant phaseStart = UptimeClock::now();
    std::vector<double> times;
    auto cancelled = [&]() -> CancellationError {
        if (connection) connection->cancel();
        return CancellationError();
    };

    for (int attempt = 0; attempt < configuration_.pingSamples; ++attempt) {
        if (stop.stop_requested()) throw cancelled();
        if (!connection || !connection->isReusable()) {
            if (connection) connection->cancel();
            connection = std::make_unique<HTTPConnection>(endpoint(), route, checkOptions());
            try {
                connection->connect(stop);
            } catch (const CancellationError&) {
                throw cancelled();
            } catch (...) {
                connection->cancel();
                continue;  // this attempt only
            }
        }
        HTTPConnection::Response response;
        try {
            response = connection->perform(pingRequest(), nullptr, nullptr, 0, {}, stop);
        } catch (const CancellationError&) {
            throw cancelled();
        } catch (...) {
            continue;
        }
        if (isSuccess(response.head.status) && response.firstByteAt) {
            const UptimeInstant first = *response.firstByteAt;
            times.push_back(first > response.sentAt ? millisecondsOf(first - response.sentAt) : 0.0);
        }
        const UptimeInstant now = UptimeClock::now();
        SpeedProgress progress;
        progress.phase = SpeedPhase::latency;
        progress.testElapsed = secondsSince(testStart, now);
        progress.phaseElapsed = secondsSince(phaseStart, now);
        progress.connections = 1;
        if (!times.empty()) progress.latencyMs = *std::min_element(times.begin(), times.end());
        progress.latencySamples = static_cast<int>(times.size());
        (void)events.yield(SpeedEvent::progress(progress));
    }
    if (connection) connection->cancel();
    if (times.empty()) return std::nullopt;

    SpeedTestResult::IdleLatency latency;
    latency.ms = *std::min_element(times.begin(), times.end());
    latency.meanMs = SpeedMath::mean(times);
    latency.jitterMs = SpeedMath::openSpeedTestJitter(times, 0.5);
    latency.samples = static_cast<std::int64_t>(times.size());
    latency.server = target_.host.description() + ":" + std::to_string(target_.port);
    return latency;
}

SpeedTestResult::Transfer OpenSpeedTestEngine::transfer(SpeedDirection direction, const NetworkRoute& route,
                                                        UptimeInstant testStart, const SpeedEventSink& events,
                                                        std::stop_token stop) {
    const bool download = direction == SpeedDirection::download;
    const HTTPEndpoint target = endpoint();
    const std::int64_t bodyBytes = configuration_.uploadBodyBytes;
    const double probeInterval = configuration_.probeInterval;

    TransferPhase::Hooks hooks;
    hooks.worker = [&, download, bodyBytes](int, ByteCounter& counter, ActivityClock& activity, WorkerHealth& health,
                                            std::stop_token token) {
        const std::function<HTTPRequest()> request = [download, bodyBytes] {
            return download ? downloadRequest() : uploadRequest(bodyBytes);
        };
        SpeedLoops::worker(target, route, health, activity, request, download ? &counter : nullptr,
                           download ? nullptr : &counter, {}, token);
    };
    hooks.probe = [&, probeInterval](int index, LatencyCollector& collector, std::stop_token token) {
        const std::function<HTTPRequest()> request = [] { return pingRequest(); };
        SpeedLoops::probe(target, route, index, collector, probeInterval, request, token);
    };
    hooks.loadedLatency = [](const LatencyCollector::Samples& samples) { return FastLatency::loaded(samples); };

    const FixedDurationPolicy policy(configuration_.duration, configuration_.connections, configuration_.stagger);
    const TransferOutcome outcome = TransferPhase::run(
        download ? SpeedPhase::download : SpeedPhase::upload, policy, configuration_.interval, testStart, false,
        configuration_.probeConnections, transferStallTimeout, hooks, events, stop);
    return TransferPhase::transfer(outcome, FastLatency::loaded(outcome.latency));
}

SpeedTestResult OpenSpeedTestEngine::run(const SpeedEventSink& events, std::stop_token stop) {
    if (started_.exchange(true)) throw std::logic_error("an OpenSpeedTest engine runs once");

    const UptimeInstant testStart = UptimeClock::now();
    const auto date = std::chrono::system_clock::now();
    const std::string address = target_.host.description();
    (void)events.yield(SpeedEvent::phase(SpeedPhase::connecting));
    (void)events.yield(
        SpeedEvent::status("Procurando o OpenSpeedTest em " + address + ":" + std::to_string(target_.port) + "…"));

    const NetworkRoute route = routeOverride_ ? *routeOverride_ : NetworkRoute::resolve(context_);
    std::vector<std::string> warnings;
    if (route.warning) {
        warnings.push_back(*route.warning);
        (void)events.yield(SpeedEvent::warning(*route.warning));
    }

    // Blocking but short, and needed before anything else goes on.
    std::optional<std::int64_t> mtu;
    for (const NetInterface& interface : InterfaceInventory::snapshot()) {
        if (interface.bsdName == context_.interfaceName) {
            mtu = interface.mtu;
            break;
        }
    }
    if (stop.stop_requested()) throw CancellationError();

    Check check = checkServer(route, stop);
    CancelOnExit cancelCheck{check.connection};

    const SpeedTestResult::LANInfo lan{target_.host, target_.port, target_.https, check.serverSoftware};
    (void)events.yield(SpeedEvent::lanInfo(lan));

    std::vector<LossMonitor::Target> lossTargets;
    if (configuration_.measureLoss) lossTargets.push_back({target_.host, LossMonitor::Role::target});
    const std::optional<std::uint32_t> icmpInterface =
        routeOverride_ ? std::nullopt : std::optional<std::uint32_t>(context_.interfaceIndex);
    LossMonitor monitor(lossTargets, icmpInterface, std::chrono::milliseconds(100), 2.5);
    // After the monitor: leaving the run stops and joins its thread first.
    TaskGroup lossTask(stop);
    lossTask.spawn("Kestrava.speed.loss", QualityOfService::userInitiated,
                   [&monitor](std::stop_token token) { monitor.run(token); });

    SpeedTestResult result(Uuid::random(), date, SpeedTestKind::lan, SpeedTestResult::InterfaceInfo(context_, mtu),
                           std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, lan, std::nullopt, 0, {});

    (void)events.yield(SpeedEvent::phase(SpeedPhase::latency));
    (void)events.yield(SpeedEvent::status("Medindo ping e jitter…"));
    if (auto idle = measurePing(check.connection, route, testStart, events, stop)) {
        result.idle = idle;
        (void)events.yield(SpeedEvent::idleLatency(*idle));
    } else {
        warnings.push_back("O ping HTTP não respondeu; seguimos com download e upload.");
    }

    if (configuration_.measureLoss) {
        const auto deadline = UptimeClock::now() + std::chrono::milliseconds(2500);
        while (monitor.idleReplyCount() < 10 && !monitor.noTargetResponds() && !monitor.unmeasured() &&
               UptimeClock::now() < deadline) {
            if (!sleepUnlessStopped(std::chrono::milliseconds(100), stop)) throw CancellationError();
        }
        if (stop.stop_requested()) throw CancellationError();
    }

    monitor.setPhase(LossMonitor::Phase::download);
    (void)events.yield(SpeedEvent::phase(SpeedPhase::download));
    (void)events.yield(SpeedEvent::status("Medindo o download (servidor → computador)…"));
    result.download = transfer(SpeedDirection::download, route, testStart, events, stop);
    (void)events.yield(SpeedEvent::transfer(SpeedDirection::download, *result.download));

    monitor.setPhase(LossMonitor::Phase::upload);
    (void)events.yield(SpeedEvent::phase(SpeedPhase::upload));
    (void)events.yield(SpeedEvent::status("Medindo o upload (computador → servidor)…"));
    try {
        result.upload = transfer(SpeedDirection::upload, route, testStart, events, stop);
        (void)events.yield(SpeedEvent::transfer(SpeedDirection::upload, *result.upload));
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        if (stop.stop_requested()) throw CancellationError();
        const std::string text = "Upload não medido: " + describe(std::current_exception());
        warnings.push_back(text);
        (void)events.yield(SpeedEvent::warning(text));
    }

    monitor.stop();
    lossTask.cancel();
    lossTask.wait();

    result.packetLoss = monitor.packetLoss();
    result.networkLatency = monitor.networkLatency(LossMonitor::Role::target);
    if (auto why = monitor.unmeasured(); why && configuration_.measureLoss) {
        warnings.push_back(*why);
        (void)events.yield(SpeedEvent::warning(*why));
    }
    if (!result.packetLoss.empty() && !result.packetLoss.front().responded)
        warnings.push_back(result.packetLoss.front().address.description() +
                           " não responde a ping (ICMP bloqueado no firewall?): a perda de pacotes não foi medida.");

    result.durationSeconds = secondsSince(testStart, UptimeClock::now());
    result.warnings = std::move(warnings);
    (void)events.yield(SpeedEvent::phase(SpeedPhase::done));
    return result;
}

}  // namespace kestrava
