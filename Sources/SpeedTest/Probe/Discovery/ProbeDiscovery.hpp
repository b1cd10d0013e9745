#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

namespace kestrava {

// Asks the probes of the local network to announce themselves: a UDP request
// sent to the given targets (again once after 35 % of the listening time),
// then every announcement heard until the time is up, the newest per sender.
struct ProbeDiscovery {
    ProbeDiscovery() = delete;
    using Duration = std::chrono::duration<double>;

    static constexpr double receiveTimeout = 0.05;  // seconds; also how soon a stop is noticed
    static constexpr double resendShare = 0.35;
    static constexpr const char* allowOwnVariable = "KESTRAVA_ALLOW_OWN_PROBE";

    // Broadcast on the chosen interface only (the socket is bound to it when
    // its index is not 0), own addresses removed, sorted for display.
    // Throws ProbeFailure or ProbeCancelled.
    static std::vector<DiscoveredProbe> discover(const NetworkContext& context, Duration duration, std::uint16_t port,
                                                 std::stop_token stop = {});
    // To the given addresses; no own-address filter. Throws ProbeFailure
    // (socket, interface, unreachable when every first send found no route
    // or a network down), LocalNetworkRefused when the system refused every
    // first send, some of them for a firewall, or ProbeCancelled.
    static std::vector<DiscoveredProbe> discover(const std::vector<IPv4Address>& targets,
                                                 std::optional<std::uint32_t> interfaceIndex, Duration duration,
                                                 std::uint16_t port, std::stop_token stop = {});

    // 255.255.255.255, and the subnet's directed broadcast when the prefix is
    // shorter than /31 and that differs.
    static std::vector<IPv4Address> targets(const NetworkContext& context);

    // Drops the probes answering from this computer's addresses (its
    // interfaces' and 127.0.0.0/8), keeping the order, unless
    // KESTRAVA_ALLOW_OWN_PROBE is "1".
    static std::vector<DiscoveredProbe> removingOwn(std::vector<DiscoveredProbe> probes);
    static std::vector<DiscoveredProbe> removingOwn(std::vector<DiscoveredProbe> probes,
                                                    const std::vector<IPv4Address>& own);

    // By display name: case ignored, digit runs by value.
    static void sort(std::vector<DiscoveredProbe>& probes);
};

}  // namespace kestrava
