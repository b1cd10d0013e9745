#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Probe/Control/ProbeInfoQuery.hpp"
#include "SpeedTest/Probe/Engine/ProbeUDPSettings.hpp"

namespace kestrava {

// The LAN speed test against one probe, directly or through an origin probe.
// Its values never change after construction.
class ProbeSpeedEngine {
public:
    using Duration = std::chrono::duration<double>;

    // Every value comes from the LAN model; there are no defaults of its own.
    struct Configuration {
        double duration;                 // seconds per TCP direction
        std::int64_t streams;            // parallel TCP streams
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
        : context_(std::move(context)), host_(host), name_(std::move(name)),
          configuration_(std::move(configuration)), origin_(std::move(origin)) {}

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

private:
    NetworkContext context_;
    IPv4Address host_;
    std::optional<std::string> name_;
    Configuration configuration_;
    std::optional<Origin> origin_;
};

}  // namespace kestrava
