#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SpeedTest/Load/LoadAnalysis/LoadEchoCount.hpp"
#include "SpeedTest/Load/LoadRun/Throughput/LoadRateStats.hpp"

namespace kestrava {

struct LoadRunSummary;

// The derived figures every rule of the load analysis reads.
struct LoadMetrics {
    bool isChurn = false;
    // Stopped before any load connection: nothing to grade.
    bool calibrationOnly = false;
    // Background transfers kept the network full during the run.
    bool filled = false;
    std::int64_t target = 1;
    std::int64_t peakActive = 0;
    std::int64_t peakRate = 0;
    double reach = 0;
    std::int64_t openingFailures = 0;
    double openingFailurePercent = 0;
    std::int64_t drops = 0;
    double dropPercent = 0;
    double loadSeconds = 0;
    std::optional<double> idleMs;
    std::optional<double> filledReferenceMs;
    std::optional<double> typicalP95Ms;
    std::optional<double> loadLossPercent;
    std::optional<double> filledLossPercent;
    std::optional<double> idleLossPercent;
    // The echo counts behind the idle, fill and load losses, where known.
    std::optional<LoadEchoCount> idleEchoes;
    std::optional<LoadEchoCount> fillEchoes;
    std::optional<LoadEchoCount> loadEchoes;
    std::optional<double> responseP95Ms;
    std::optional<double> responseP99Ms;
    std::optional<double> connectP95Ms;
    std::vector<LoadRateStats> rates;
    bool isWiFi = false;

    static LoadMetrics make(const LoadRunSummary& run);

    std::optional<double> worstSustainRatio() const;
    std::string sustainDetail() const;
    // The loss under load was already there at idle: the idle figure is
    // itself notable, and the load lost no more than chance allows beside the
    // echoes taken before any connection (the idle ones, and the fill's when
    // the fill added none of its own).
    bool lossFromIdle() const;
    // The fill's echoes count as the idle network's: it lost none beyond
    // chance of its own.
    bool countsFillAsIdle() const;
    // The loss was already there at idle, and the fill's echoes, counted
    // with the idle ones, show it best: what to cite as the loss before the
    // connections.
    bool fillShowsIdleLoss() const;
    // The fill lost more echoes than chance allows beside the idle network.
    bool fillAddedLoss() const;
    // "conexões/s" for churn, else "conexões".
    std::string unit() const;
};

}  // namespace kestrava
