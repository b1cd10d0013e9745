#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "LoadEngine/Types/LoadFailureCounts.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"
#include "SpeedTest/Probe/Protocol/ProbeLoadCounters.hpp"

namespace kestrava {

// What the dashboard reads of the load-test model at one render. The
// summary is borrowed from the model for the render alone.
struct LoadDashboardInputs {
    bool idle = true;
    const LoadRunSummary* summary = nullptr;
    std::span<const LoadSample> liveSamples;
    std::span<const LoadEvent> liveEvents;
    load::LoadFailureCounts liveFailures;
    std::int64_t liveActive = 0;
    std::optional<ProbeLoadCounters> probeCounters;
    std::optional<double> peakDownloadMbps;
    std::optional<double> peakUploadMbps;
    std::optional<double> referenceLatencyMs;
    LoadSettings displaySettings;
};

}  // namespace kestrava
