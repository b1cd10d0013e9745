#pragma once
#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "LoadEngine/Types/LoadFailureCounts.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPathData.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadBreakingPoint.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "SpeedTest/Load/LoadRun/Throughput/LoadRateStats.hpp"
#include "SpeedTest/Load/LoadSettings/LoadPanelMode.hpp"
#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"
#include "SpeedTest/Map/PathMap/PathMap.hpp"
#include "SpeedTest/Probe/Protocol/LoadEndReason.hpp"
#include "SpeedTest/Probe/Protocol/ProbeLoadResult.hpp"
#include "SpeedTest/Results/ProbeInfo.hpp"
#include "SpeedTest/Results/Uuid.hpp"

namespace kestrava {

// One finished load run as the load history keeps it.
struct LoadRunSummary {
    using Date = std::chrono::system_clock::time_point;
    using ProbeInfo = speedresult::ProbeInfo;

    static constexpr std::int64_t sampleLimit = 1800;

    Uuid id = Uuid::random();
    std::optional<ProbeInfo> origin;
    Date date{};
    double duration = 0;
    ProbeInfo probe;
    std::optional<std::string> interface;
    LoadSettings settings;
    LoadEndReason endReason = LoadEndReason::user;
    std::optional<std::string> errorMessage;
    std::int64_t peakActive = 0;
    std::int64_t peakLevel = 0;
    std::optional<std::int64_t> maxStableLevel;
    std::optional<LoadBreakingPoint> breakingPoint;
    std::uint64_t attempts = 0;
    std::uint64_t accepted = 0;
    std::uint64_t closedByApp = 0;
    load::LoadFailureCounts failures;
    std::uint64_t responses = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
    std::optional<double> idleEchoMs;
    std::optional<double> worstEchoP95Ms;
    std::optional<double> typicalEchoP95Ms;
    std::optional<double> echoLossPercent;
    std::optional<double> typicalResponseP50Ms;
    std::optional<double> typicalResponseP95Ms;
    std::optional<double> worstResponseP99Ms;
    std::optional<double> typicalConnectP95Ms;
    double peakRxMbps = 0;
    double peakTxMbps = 0;
    std::optional<double> probeCPUAverage;
    std::optional<double> probeCPUPeak;
    std::optional<double> probeMemoryPeakMB;
    std::optional<double> macCPUPeak;
    std::optional<ProbeLoadResult> probeResult;
    std::optional<load::LoadLocalLimit> localLimit;
    std::vector<LoadSample> samples;
    std::vector<LoadEvent> events;
    std::optional<double> peakDownloadMbps;
    std::optional<double> peakUploadMbps;
    std::optional<double> backgroundTargetRxMbps;
    std::optional<double> backgroundTargetTxMbps;
    std::optional<std::int64_t> backgroundPercent;
    std::optional<double> referenceLatencyMs;
    std::optional<double> meanRxMbpsUnderLoad;
    std::optional<double> meanTxMbpsUnderLoad;
    std::optional<LoadPanelMode> panelMode;
    std::optional<double> idleEchoLossPercent;
    std::optional<LoadRateStats> downloadStats;
    std::optional<LoadRateStats> uploadStats;
    std::optional<LoadPathData> pathData;
    std::optional<PathMap> pathMap;

    // "Conexões simultâneas até 10.000 conexões".
    std::string title() const;
    // Opening failures per attempt, in percent; none without attempts.
    std::optional<double> failureRatePercent() const;
    // The most connections the probe accepted in one second of the load,
    // rounded: the rate a churn run reached (a failed attempt reached nothing,
    // and the fill's control group is no load).
    std::int64_t peakRate() const;
    // Download first; rebuilt from the samples when not stored.
    std::vector<LoadRateStats> rateStats() const;
    // Evaluated afresh on every call; rebuilt from the samples when the step
    // data is not stored.
    std::optional<LoadPath> loadPath() const;

    // At most about `limit` samples: runs of ⌈count ÷ limit⌉ merged into one,
    // stamped with the run's last second.
    static std::vector<LoadSample> downsample(const std::vector<LoadSample>& samples, std::int64_t limit);

    friend bool operator==(const LoadRunSummary&, const LoadRunSummary&) = default;
};

// Strict: the 19 required keys, each optional one when present, nested values
// by their own rules (the settings tolerantly). Absent optionals are left out.
void to_json(nlohmann::json& j, const LoadRunSummary& run);
void from_json(const nlohmann::json& j, LoadRunSummary& run);

}  // namespace kestrava
