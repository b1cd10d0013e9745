#pragma once
#include "ProbeServer/Status/ProbeLoadEndReason.hpp"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kestrava {

// The outcome of a load test ("Bombardeio"), kept in its record.
struct ProbeLoadSummary {
    ProbeLoadEndReason reason = ProbeLoadEndReason::client;
    std::int64_t peakActive = 0;
    std::uint64_t accepted = 0;
    std::uint64_t rejected = 0;
    std::uint64_t closedByClient = 0;
    // Load connections lost without the client's goodbye.
    std::uint64_t dropped = 0;
    std::uint64_t requests = 0;
    // Highest memory of the probe process during the test, when measured.
    std::optional<double> memoryMaxMB;

    friend bool operator==(const ProbeLoadSummary&, const ProbeLoadSummary&) = default;
};

// Compact object in declaration order; memoryMaxMB left out when absent.
// Throws DecodingError for a memoryMaxMB that is not finite (call it on an
// existing value, as for ProbeTestRecord).
void to_json(nlohmann::ordered_json& j, const ProbeLoadSummary& summary);
// Strict: every key but memoryMaxMB required, of its exact type.
void from_json(const nlohmann::json& j, ProbeLoadSummary& summary);

}  // namespace kestrava
