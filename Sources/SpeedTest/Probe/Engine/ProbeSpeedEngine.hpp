#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Engine/Measurement/SpeedEventSink.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Control/ProbeInfoQuery.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Probe/Engine/ProbeUDPSettings.hpp"
#include "SpeedTest/Probe/Planes/EchoProber.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

// The LAN speed test against one probe, directly or through an origin probe.
// Its values never change after construction.
class ProbeSpeedEngine {
public:
    using Duration = std::chrono::duration<double>;

    // Every value comes from the LAN model; there are no defaults of its own.
    struct Configuration {
        double duration;                      // seconds per TCP direction
        std::int64_t streams;                 // parallel TCP streams
        std::optional<ProbeUDPSettings> udp;  // none: no UDP phases
        std::int64_t idleEchoes;
        Duration idleEchoInterval;
        Duration loadedEchoInterval;
        double connectTimeout;  // seconds
        double messageTimeout;  // seconds
        Duration tick;
        double stallTimeout;   // seconds
        double resultTimeout;  // seconds
        bool bindToInterface;
        std::uint16_t port;

        // A LAN test as the LAN model runs it: 50 idle echoes 20 ms apart,
        // loaded echoes every 100 ms, 4 s connect, 5 s message, 100 ms tick,
        // 6 s stall and 8 s result time-outs, bound to the test's interface.
        static Configuration lanTest(double duration, std::int64_t streams, std::optional<ProbeUDPSettings> udp,
                                     std::uint16_t port) {
            using std::chrono::milliseconds;
            return {
                duration, streams, std::move(udp), 50,  milliseconds(20), milliseconds(100), 4, 5, milliseconds(100),
                6,        8,       true,           port};
        }

        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    // The probe that measures in this computer's place.
    struct Origin {
        IPv4Address host;
        std::uint16_t port = 0;
        std::optional<std::string> name;
        friend bool operator==(const Origin&, const Origin&) = default;
    };

    ProbeSpeedEngine(NetworkContext context, IPv4Address host, std::optional<std::string> name,
                     Configuration configuration, std::optional<Origin> origin)
        : context_(std::move(context)),
          host_(host),
          name_(std::move(name)),
          configuration_(std::move(configuration)),
          origin_(std::move(origin)) {}

    const NetworkContext& context() const noexcept { return context_; }
    IPv4Address host() const noexcept { return host_; }
    const std::optional<std::string>& name() const noexcept { return name_; }
    const Configuration& configuration() const noexcept { return configuration_; }
    const std::optional<Origin>& origin() const noexcept { return origin_; }

    // A probe's description and whether its test slot is held ("info" first,
    // "hello" as the fallback); see ProbeInfoQuery.
    static ProbeInfoQuery::Result fetchInfo(IPv4Address host, std::uint16_t port,
                                            std::optional<std::uint32_t> interfaceIndex, double timeout,
                                            std::stop_token stop = {}) {
        return ProbeInfoQuery::fetchInfo(host, port, interfaceIndex, timeout, std::move(stop));
    }

    // One LAN test: connects (directly or through the origin), runs the test
    // session and closes the control. Throws ProbeProblem for what the user
    // can act on, ProbeFailure for other probe failures, ProbeCancelled when
    // stop is requested; anything else unchanged. Never finishes the sink.
    SpeedTestResult run(const SpeedEventSink& events, std::stop_token stop = {}) const;

    // A failure of the kind a firewall produces: refused, timeout, noResponse, closed.
    static bool mayBeBlocked(const std::exception_ptr& error);

    // The origin's self-description and its reply to the link.
    struct PeerLink {
        speedresult::ProbeInfo origin;
        PeerReady ready;
    };

    // The steps of a test over an open control connection; the control
    // stays open whatever happens.
    SpeedTestResult session(const std::shared_ptr<KVTPControl>& control, UptimeInstant testStart,
                            SpeedTestResult::Date date, std::optional<std::int64_t> mtu,
                            const std::optional<PeerLink>& peer, const SpeedEventSink& events,
                            std::stop_token stop = {}) const;
    SpeedTestResult::Transfer tcpPhase(SpeedDirection direction, const std::shared_ptr<KVTPControl>& control,
                                       const KVTPSession& session, const std::shared_ptr<EchoProber>& echo,
                                       UptimeInstant testStart, const SpeedEventSink& events,
                                       std::stop_token stop = {}) const;
    SpeedTestResult::UDPQuality udpUpload(const ProbeUDPSettings& settings, const std::shared_ptr<KVTPControl>& control,
                                          const KVTPSession& session, const std::optional<std::string>& osName,
                                          const SpeedEventSink& events, std::stop_token stop = {}) const;
    SpeedTestResult::UDPQuality udpDownload(const ProbeUDPSettings& settings,
                                            const std::shared_ptr<KVTPControl>& control, const KVTPSession& session,
                                            const std::optional<std::string>& osName, const SpeedEventSink& events,
                                            std::stop_token stop = {}) const;

    // The next queued control message without waiting; a connection closed
    // by this side reads as ProbeFailure::closed.
    static std::optional<KVTPIncoming> pollControl(KVTPControl& control);

    // Fixed waits of the test.
    static constexpr double blockedDiscoverySeconds = 0.7;                // asking a silent host by discovery
    static constexpr double blockedRetrySeconds = 1.5;                    // the second connection after it answered
    static constexpr Duration lateResultGrace = std::chrono::seconds(3);  // after the late-result stop
    static constexpr double udpRegistrationSeconds = 3;
    static constexpr double udpSendGraceSeconds = 10;
    static constexpr double udpReceiveGraceSeconds = 6;

    // "192.168.0.20:47474".
    std::string targetAddressText() const;

private:
    std::optional<std::uint32_t> boundIndex() const;

    NetworkContext context_;
    IPv4Address host_;
    std::optional<std::string> name_;
    Configuration configuration_;
    std::optional<Origin> origin_;
};

}  // namespace kestrava
