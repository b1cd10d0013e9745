#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Tools/PortProbeResult.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace kestrava {

// Whether a TCP port answers, and how fast: a connection attempt that is
// reset at once, without any data.
struct TCPProbe {
    TCPProbe() = delete;

    // Blocks until the outcome or the time limit; never throws. An interface
    // that cannot be bound is ignored (the attempt follows the routing).
    static PortProbeResult probe(IPv4Address host, std::uint16_t port, double timeoutSeconds,
                                 std::optional<std::uint32_t> interfaceIndex = std::nullopt);

    // Probes the ports, at most `concurrency` at once, starting them in list
    // order; progress gets each result as it comes in, on the calling thread.
    // A stop request starts no further probe; the running ones end by their
    // answer or time limit. Returns the results sorted by port. Throws
    // std::invalid_argument for a negative concurrency (a caller's error).
    static std::vector<PortProbeResult> scan(IPv4Address host, const std::vector<std::uint16_t>& ports,
                                             double timeoutSeconds, std::optional<std::uint32_t> interfaceIndex,
                                             int concurrency,
                                             const std::function<void(const PortProbeResult&)>& progress = {},
                                             std::stop_token stop = {});

    // The state a connection error stands for.
    static PortState classify(int errorNumber) noexcept;
};

}  // namespace kestrava
