#pragma once
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "LoadEngine/Types/LoadPlan.hpp"
#include "LoadEngine/Types/LoadStreamDirection.hpp"
#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"
#include "SpeedTest/Load/LoadSettings/LoadStopAction.hpp"
#include "SpeedTest/Load/LoadSettings/LoadTrafficChoice.hpp"

namespace kestrava {

// Everything the user chooses for one load run. Stored under "load.settings"
// and in every run record; read tolerantly, key by key.
struct LoadSettings {
    LoadModeChoice mode = LoadModeChoice::concurrent;
    std::int64_t connections = 100;
    std::int64_t openPerSecond = 200;
    LoadTrafficChoice traffic = LoadTrafficChoice::hold;
    std::int64_t holdCheckSeconds = 10;
    double requestsPerSecond = 1.0;
    std::int64_t requestBytes = 64;
    std::int64_t responseBytes = 1024;
    load::LoadStreamDirection streamDirection = load::LoadStreamDirection::download;
    std::int64_t streamKbps = 1000;
    std::int64_t churnPerSecond = 50;
    std::int64_t churnResponseBytes = 1024;
    bool rampEnabled = true;
    std::int64_t rampStep = 100;
    std::int64_t rampEverySeconds = 10;
    std::int64_t rampLimit = 2000;
    std::int64_t churnRampStep = 50;
    std::int64_t churnRampLimit = 1000;
    bool stopOnFailures = true;
    double failurePercent = 2.0;
    bool stopOnLatency = true;
    double latencyMs = 100.0;
    LoadStopAction stopAction = LoadStopAction::hold;
    std::int64_t maxMinutes = 30;
    bool backgroundEnabled = true;
    std::int64_t backgroundPercent = 80;
    load::LoadStreamDirection backgroundDirection = load::LoadStreamDirection::both;

    static constexpr std::int64_t normalDefaultTarget = 10000;
    static constexpr std::array<std::int64_t, 2> normalIncrements{1000, 10000};
    static constexpr std::int64_t normalStep = 1000;
    static constexpr std::int64_t normalStepSeconds = 5;
    static constexpr std::array<std::int64_t, 8> openRateOptions{10, 25, 50, 100, 200, 500, 1000, 2000};
    static constexpr std::array<std::int64_t, 6> holdCheckOptions{2, 5, 10, 15, 30, 60};
    static constexpr std::array<double, 9> requestRateOptions{0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50};
    static constexpr std::array<std::int64_t, 10> sizeOptions{0,    64,    256,   512,    1024,
                                                              4096, 16384, 65536, 262144, 1048576};
    static constexpr std::array<std::int64_t, 8> streamRateOptions{64, 256, 1000, 5000, 10000, 50000, 100000, 0};
    static constexpr std::array<std::int64_t, 10> rampStepOptions{1, 5, 10, 25, 50, 100, 250, 500, 1000, 2000};
    static constexpr std::array<std::int64_t, 7> churnRampStepOptions{5, 10, 25, 50, 100, 200, 500};
    static constexpr std::array<std::int64_t, 7> rampIntervalOptions{5, 10, 15, 30, 60, 120, 300};
    static constexpr std::array<double, 6> failureOptions{0.5, 1, 2, 5, 10, 25};
    static constexpr std::array<double, 7> latencyOptions{10, 20, 50, 100, 200, 500, 1000};
    static constexpr std::array<std::int64_t, 10> durationOptions{1, 5, 10, 15, 30, 60, 120, 240, 480, 0};
    static constexpr std::array<std::int64_t, 4> backgroundPercentOptions{25, 50, 80, 100};

    // connections in concurrent mode, churnPerSecond in churn mode.
    std::int64_t level() const { return mode == LoadModeChoice::churn ? churnPerSecond : connections; }
    void setLevel(std::int64_t value);
    std::int64_t step() const { return mode == LoadModeChoice::churn ? churnRampStep : rampStep; }
    std::int64_t limit() const { return mode == LoadModeChoice::churn ? churnRampLimit : rampLimit; }
    std::vector<std::int64_t> quickSteps() const;
    // 0...5000 in churn mode, 0...max(1, maxConnections) otherwise.
    std::pair<std::int64_t, std::int64_t> levelRange(std::int64_t maxConnections) const;
    // 86400 for 0 or less; large values are capped so the product holds.
    std::int64_t maxSeconds() const;

    load::LoadTraffic engineTraffic() const;
    // Idle for a level of 0 or less.
    load::LoadPlan plan(std::int64_t level) const;

    std::string trafficSummary() const;
    std::string summary() const;

    // The Normal panel's preset for a target level.
    static LoadSettings normal(std::int64_t target);

    friend bool operator==(const LoadSettings&, const LoadSettings&) = default;
};

// Writes all 27 keys. Reading needs an object (else DecodingError); every key
// that is missing, null, of the wrong type (a fraction or out-of-range number
// for an integer) or names no case gets its own default. A missing
// "backgroundEnabled" reads as false.
void to_json(nlohmann::json& j, const LoadSettings& settings);
void from_json(const nlohmann::json& j, LoadSettings& settings);

}  // namespace kestrava
