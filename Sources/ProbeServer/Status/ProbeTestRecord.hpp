#pragma once
#include "ProbeServer/Status/ProbeLoadSummary.hpp"
#include "ProbeServer/Status/ProbeTestKind.hpp"

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace kestrava {

// One finished TCP, UDP or load test, as the status lists it and as the
// application stores it under "probe.recentTests".
struct ProbeTestRecord {
    using Date = std::chrono::system_clock::time_point;

    ProbeTestKind kind = ProbeTestKind::tcpDownload;
    // The client's IPv4 address as dotted text.
    std::string peer;
    // The name the client gave in its hello.
    std::optional<std::string> client;
    // When the record was made, at the end of the test.
    Date date{};
    double seconds = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    double rxMbps = 0;
    double txMbps = 0;
    std::optional<std::int64_t> streams;
    std::optional<std::uint64_t> retransmitPackets;
    std::optional<double> rttAvgMs;
    // CPU use of the whole host during the test, percent.
    std::optional<double> cpuAvg;
    std::optional<double> cpuMax;
    std::optional<std::int64_t> udpSent;
    std::optional<std::int64_t> udpReceived;
    std::optional<std::int64_t> udpLost;
    std::optional<double> udpJitterMs;
    // The client stopped the test before its planned end.
    bool stopped = false;
    std::optional<std::string> failure;
    std::optional<ProbeLoadSummary> load;

    // udpLost / udpSent × 100 when both are there and something was sent.
    std::optional<double> udpLossPercent() const;

    // One Portuguese line for the log and the panel:
    // "download 94,3 Mbps · 4 fluxos · 10 s".
    std::string summary() const;

    friend bool operator==(const ProbeTestRecord&, const ProbeTestRecord&) = default;
};

// Compact object in declaration order, optionals left out when absent, the
// date as seconds since 2001-01-01 UTC. Throws DecodingError when a double is
// not finite (JSON cannot hold it): call it on an existing value, as
// to_json(j, record), since json's converting constructor leaks when it throws.
void to_json(nlohmann::ordered_json& j, const ProbeTestRecord& record);
// Strict: a missing required key or a value of the wrong type throws
// DecodingError; unknown keys are ignored, a null optional reads as absent.
void from_json(const nlohmann::json& j, ProbeTestRecord& record);

}  // namespace kestrava
