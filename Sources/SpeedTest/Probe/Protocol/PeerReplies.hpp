#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "SpeedTest/Results/ProbeInfo.hpp"

namespace kestrava {

// What the origin's load engine can open on its own machine.
struct PeerLoadCapacity {
    std::int64_t fileDescriptors = 0;
    std::int64_t ephemeralPorts = 0;
    std::int64_t maxConnections = 0;
    friend bool operator==(const PeerLoadCapacity&, const PeerLoadCapacity&) = default;
};

// The origin's first reply once its link to the target is open.
struct PeerReady {
    std::optional<speedresult::ProbeInfo::NetworkInterface> local;  // its interface towards the target
    std::optional<std::int64_t> cpuCount;
    std::optional<PeerLoadCapacity> loadCapacity;
    friend bool operator==(const PeerReady&, const PeerReady&) = default;
};

// Running totals of a relayed TCP phase.
struct PeerCounters {
    struct TCP {
        std::optional<std::uint64_t> txBytes;
        std::optional<std::uint64_t> retransmitPackets;
        std::optional<std::uint64_t> retransmitBytes;
        std::optional<double> srttMs;
        std::optional<double> rttMs;
        friend bool operator==(const TCP&, const TCP&) = default;
    };
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::optional<double> rxSeconds;
    std::int64_t finished = 0;
    std::optional<double> cpu;
    std::optional<TCP> tcp;
    friend bool operator==(const PeerCounters&, const PeerCounters&) = default;
};

// Running figures of the origin's UDP receiver.
struct PeerUDPLive {
    std::uint64_t bytes = 0;
    std::int64_t packets = 0;
    std::int64_t unique = 0;
    std::optional<std::uint32_t> maxSeq;
    std::optional<double> jitterMs;
    friend bool operator==(const PeerUDPLive&, const PeerUDPLive&) = default;
};

// Final figures of the origin's UDP receiver.
struct PeerUDPSummary {
    std::int64_t unique = 0;
    std::int64_t duplicates = 0;
    std::int64_t outOfOrder = 0;
    std::optional<double> jitterMs;
    std::optional<std::uint32_t> maxSeq;
    std::optional<double> arrivalSeconds;
    std::optional<double> receivedMbps;
    std::optional<std::uint64_t> bytes;
    friend bool operator==(const PeerUDPSummary&, const PeerUDPSummary&) = default;
};

// Readers of the origin's replies (DecodingError on a missing required or
// ill-typed member) and writers for the origin's side.
void from_json(const nlohmann::json& j, PeerLoadCapacity& v);
void to_json(nlohmann::json& j, const PeerLoadCapacity& v);
void from_json(const nlohmann::json& j, PeerReady& v);
void from_json(const nlohmann::json& j, PeerCounters::TCP& v);
void from_json(const nlohmann::json& j, PeerCounters& v);
void from_json(const nlohmann::json& j, PeerUDPLive& v);
void from_json(const nlohmann::json& j, PeerUDPSummary& v);

}  // namespace kestrava
