#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kestrava {

// The statistics of one ramp step (or one window held at the target).
struct LoadLevelStats {
    std::int64_t level = 0;
    double start = 0;
    double end = 0;
    std::int64_t stableSeconds = 0;
    std::int64_t totalSeconds = 0;
    bool reached = false;
    std::int64_t maxActive = 0;
    double meanActive = 0;
    double attempts = 0;
    std::int64_t openingFailures = 0;
    std::int64_t drops = 0;
    std::int64_t localFailures = 0;
    std::int64_t echoSent = 0;
    std::int64_t echoLost = 0;
    std::optional<double> echoP95Ms;
    std::optional<double> echoMedianMs;
    std::optional<double> responseP95Ms;
    std::optional<double> responseP50Ms;
    double responses = 0;
    std::optional<double> connectP95Ms;
    std::optional<double> downMbps;
    std::optional<double> upMbps;
    double rxMbps = 0;
    double txMbps = 0;
    std::optional<double> probeCPUMax;
    std::optional<double> macCPUMax;

    double duration() const { return (end - start < 0 ? 0 : end - start) + 1; }
    // A level the ramp passed through before reaching it.
    bool isTransition() const { return !reached && totalSeconds <= 3 && openingFailures == 0 && drops == 0; }
    std::optional<double> echoLossPercent() const;
    std::optional<double> openingFailurePercent() const;

    friend bool operator==(const LoadLevelStats&, const LoadLevelStats&) = default;
};

// Strict; optional keys left out when absent.
void to_json(nlohmann::json& j, const LoadLevelStats& stats);
void from_json(const nlohmann::json& j, LoadLevelStats& stats);

}  // namespace kestrava
