#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"

namespace kestrava {

// What the figure tiles read of the load-test model at one render.
struct LoadFigureInputs {
    std::span<const LoadSample> samples;
    LoadModeChoice mode = LoadModeChoice::concurrent;
    bool running = false;
    std::int64_t level = 0;
    std::uint64_t totalFailures = 0;
    std::optional<double> idleEchoMs;
    std::optional<double> referenceLatencyMs;
    std::optional<double> backgroundTargetRxMbps;
    std::optional<double> backgroundTargetTxMbps;
    std::optional<double> peakDownloadMbps;
    std::optional<double> peakUploadMbps;
    // The probe's own counters; all absent until the probe has reported.
    bool hasProbeCounters = false;
    std::optional<std::int64_t> probeActive;
    std::optional<double> probeCPU;
    std::optional<double> probeMemoryMB;
};

}  // namespace kestrava
