#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Address/MACAddress.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Map/PathMap/PathMap.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathHop.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathWiFiLink.hpp"
#include "SpeedTest/Results/ProbeInfo.hpp"

namespace kestrava {

// Everything one path measurement found, as the builder reads it.
struct PathMapInputs {
    std::string computerName;
    NetworkContext context;
    std::optional<PathWiFiLink> wifi;
    std::optional<MACAddress> gatewayMAC;
    std::optional<std::string> gatewayName;
    speedresult::ProbeInfo probe;
    IPv4Address probeAddress;
    std::vector<PathHop> hops;
    std::optional<PathMap::Latency> toGateway;
    std::optional<PathMap::Latency> toProbe;
    std::optional<PathMap::WiredEstimate> wired;
    // Measured from an origin probe instead of this computer.
    bool fromOrigin = false;
    // Whether the router pings and the route trace could use ICMP at all.
    enum class ICMP { used, refused, unavailable };
    ICMP icmp = ICMP::used;
    // Why the packet-size sweep ended before its last round, when it did.
    struct SweepCut {
        enum class Reason {
            largestUnanswered,  // no answer of the largest size (or none at all) in the first rounds
            silence,            // `silentRun` packets in a row went unanswered
            timeLimit,          // the mapping's time ran out
            relayLost           // the origin stopped relaying
        };
        Reason reason = Reason::timeLimit;
        std::int64_t answered = 0;  // answers gathered before the cut
        std::int64_t planned = 0;   // packets of the whole sweep
        std::int64_t silentRun = 0;
        // Packets sent before the cut: of the largest size, and of the
        // smaller ones with how many of those came back. Three lost large
        // packets blame their size only when the smaller ones came back.
        std::int64_t largestSent = 0;
        std::int64_t smallerSent = 0;
        std::int64_t smallerAnswered = 0;
        friend bool operator==(const SweepCut&, const SweepCut&) = default;
    };
    std::optional<SweepCut> sweepCut;

    friend bool operator==(const PathMapInputs&, const PathMapInputs&) = default;
};

}  // namespace kestrava
