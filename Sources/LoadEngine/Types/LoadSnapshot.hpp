#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "LoadEngine/Types/LatencySummary.hpp"
#include "LoadEngine/Types/LoadFailureCounts.hpp"
#include "LoadEngine/Types/LoadLocalCapacity.hpp"

namespace kestrava::load {

// The engine's merged state at one moment. Counters are totals since the
// start; latency summaries cover the interval since the previous snapshot.
struct LoadSnapshot {
    double elapsed = 0;   // seconds since the engine started
    double interval = 0;  // seconds since the previous snapshot
    std::int64_t active = 0;
    std::int64_t opening = 0;
    std::int64_t target = 0;
    std::uint64_t attempts = 0;
    std::uint64_t established = 0;
    std::uint64_t accepted = 0;
    std::uint64_t closedByApp = 0;
    LoadFailureCounts failures;
    std::uint64_t responses = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
    std::optional<LatencySummary> connectTime;
    std::optional<LatencySummary> acceptTime;
    std::optional<LatencySummary> responseTime;
    std::optional<LatencySummary> checkTime;
    std::optional<LoadLocalLimit> localLimit;
    std::optional<std::string> lastError;

    friend bool operator==(const LoadSnapshot&, const LoadSnapshot&) = default;
};

}  // namespace kestrava::load
