#pragma once
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Engine/Measurement/SpeedEventSink.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/LANTarget.hpp"
#include "SpeedTest/HTTP/HTTPConnection.hpp"
#include "SpeedTest/HTTP/HTTPEndpoint.hpp"
#include "SpeedTest/HTTP/HTTPRequest.hpp"
#include "SpeedTest/HTTP/NetworkRoute.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace kestrava {

// The LAN speed test against an OpenSpeedTest server: proves the address
// answers like one, then HTTP pings, a fixed-length download and upload over
// parallel connections with latency probes beside them, and ICMP loss towards
// the server. One engine per run.
class OpenSpeedTestEngine {
public:
    struct Configuration {
        double duration = 10;  // seconds per direction
        int connections = 4;   // most parallel transfer connections
        double stagger = 0.3;  // seconds between opening them
        std::int64_t uploadBodyBytes = 31'457'280;
        int pingSamples = 10;
        double pingTimeout = 5;  // stall time-out of check and ping connections
        std::chrono::nanoseconds interval = std::chrono::milliseconds(100);
        int probeConnections = 2;     // latency probes during each transfer phase
        double probeInterval = 0.25;  // seconds
        bool measureLoss = true;      // ICMP towards the server

        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    // The server check's outcome: the connection that passed, kept for the
    // pings, and the server's software name.
    struct Check {
        std::unique_ptr<HTTPConnection> connection;
        std::optional<std::string> serverSoftware;
    };

    static constexpr std::int64_t checkUploadBytes = 65'536;
    static constexpr std::int64_t firstAnswerLimit = 2'048;
    static constexpr double transferStallTimeout = 9;

    // A route override is used instead of binding to the context's interface;
    // the ICMP socket is then left unbound too.
    OpenSpeedTestEngine(NetworkContext context, LANTarget target, Configuration configuration,
                        std::optional<NetworkRoute> routeOverride = std::nullopt);
    ~OpenSpeedTestEngine();
    OpenSpeedTestEngine(const OpenSpeedTestEngine&) = delete;
    OpenSpeedTestEngine& operator=(const OpenSpeedTestEngine&) = delete;

    // The whole test on the calling thread. Throws OpenSpeedTestProblem when
    // the server check fails, CancellationError once stop is requested, and
    // the measurement core's failure when the download fails; an upload that
    // fails only leaves a warning. Once per engine (std::logic_error after).
    SpeedTestResult run(const SpeedEventSink& events, std::stop_token stop = {});

    // The steps of the run.
    Check checkServer(const NetworkRoute& route, std::stop_token stop);
    std::optional<SpeedTestResult::IdleLatency> measurePing(std::unique_ptr<HTTPConnection>& connection,
                                                            const NetworkRoute& route, UptimeInstant testStart,
                                                            const SpeedEventSink& events, std::stop_token stop);
    SpeedTestResult::Transfer transfer(SpeedDirection direction, const NetworkRoute& route, UptimeInstant testStart,
                                       const SpeedEventSink& events, std::stop_token stop);

    // Check and ping connections.
    HTTPEndpoint endpoint() const;
    HTTPConnection::Options checkOptions() const;

    // Every target ends in "?n=" and a fresh random number in [0, 1).
    static HTTPRequest pingRequest();
    static HTTPRequest downloadRequest();
    static HTTPRequest uploadRequest(std::int64_t bodyBytes);
    static std::string randomQueryValue();

    const NetworkContext& context() const noexcept { return context_; }
    const LANTarget& target() const noexcept { return target_; }
    const Configuration& configuration() const noexcept { return configuration_; }
    const std::optional<NetworkRoute>& routeOverride() const noexcept { return routeOverride_; }

private:
    std::unique_ptr<HTTPConnection> connected(const NetworkRoute& route, std::stop_token stop) const;

    NetworkContext context_;
    LANTarget target_;
    Configuration configuration_;
    std::optional<NetworkRoute> routeOverride_;
    std::atomic<bool> started_{false};
};

}  // namespace kestrava
