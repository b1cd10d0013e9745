#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "LoadEngine/Types/LatencySummary.hpp"
#include "LoadEngine/Types/LoadFailureCounts.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadStage.hpp"

namespace kestrava {

// What one second of a load run looked like. Rates are per second; failures
// are those counted in this second.
struct LoadSample {
    double t = 0;
    std::int64_t level = 0;
    std::int64_t active = 0;
    std::int64_t opening = 0;
    double attempts = 0;
    double accepted = 0;
    double closedByApp = 0;
    double responses = 0;
    load::LoadFailureCounts failures;
    double rxMbps = 0;
    double txMbps = 0;
    std::optional<load::LatencySummary> connectMs;
    std::optional<load::LatencySummary> acceptMs;
    std::optional<load::LatencySummary> responseMs;
    std::optional<load::LatencySummary> checkMs;
    std::optional<double> echoMs;
    std::optional<double> echoP95Ms;
    std::int64_t echoSent = 0;
    std::int64_t echoLost = 0;
    std::optional<std::int64_t> probeActive;
    std::optional<double> probeCPU;
    std::optional<double> probeMemoryMB;
    std::optional<double> macCPU;
    std::optional<double> backgroundRxMbps;
    std::optional<double> backgroundTxMbps;
    std::optional<LoadStage> stage;

    double failuresPerSecond() const { return static_cast<double>(failures.total()); }
    // Absent when nothing was sent.
    std::optional<double> echoLossPercent() const;

    friend bool operator==(const LoadSample&, const LoadSample&) = default;
};

// The thirteen plain keys are required; optional ones are left out when
// absent and read as absent when missing or null. Anything else throws.
void to_json(nlohmann::json& j, const LoadSample& sample);
void from_json(const nlohmann::json& j, LoadSample& sample);

}  // namespace kestrava
