#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "LoadEngine/Types/LoadStreamDirection.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "SpeedTest/Load/LoadRun/Throughput/LoadRateDrop.hpp"

namespace kestrava {

// What one direction carried during the load stage, in Mbit/s as sampled.
struct LoadRateStats {
    load::LoadStreamDirection direction = load::LoadStreamDirection::download;
    std::optional<double> peakBeforeMbps;
    std::optional<double> requestedMbps;
    double meanMbps = 0;
    double sustainedMbps = 0;  // held during at least 80 % of the seconds
    double medianMbps = 0;
    double minMbps = 0;
    double maxMbps = 0;
    double seconds = 0;
    double secondsBelowHalf = 0;
    std::vector<LoadRateDrop> drops;

    // Load-stage samples only; none with fewer than 3. Download reads rxMbps,
    // any other direction txMbps. Percentiles by nearest rank, no interpolation.
    static std::optional<LoadRateStats> make(const std::vector<LoadSample>& samples,
                                             load::LoadStreamDirection direction, std::optional<double> requested,
                                             std::optional<double> peakBefore);

    std::string name() const;
    std::optional<double> sustainedRatio() const;
    std::optional<double> meanRatio() const;

    friend bool operator==(const LoadRateStats&, const LoadRateStats&) = default;
};

// Strict; "peakBeforeMbps" and "requestedMbps" optional.
void to_json(nlohmann::json& j, const LoadRateStats& stats);
void from_json(const nlohmann::json& j, LoadRateStats& stats);

}  // namespace kestrava
