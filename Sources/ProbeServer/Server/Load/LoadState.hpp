#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "ProbeServer/Engine/HostInfo/CPUMeter.hpp"
#include "ProbeServer/Server/Load/LoadRun.hpp"
#include "ProbeServer/Server/ThroughputWindow.hpp"

namespace kestrava {

// A control session's side of its running load test.
struct LoadState {
    static constexpr std::uint64_t statsPeriodNs = 500'000'000;

    std::shared_ptr<LoadRun> run;
    // As requested (the live status and the log show it); endNs uses the
    // effective maximum, which the configuration's time limit may lower.
    double maxSeconds = 0;
    std::uint64_t endNs = 0;
    std::uint64_t nextStatsNs = 0;
    CPUMeter cpu;
    ThroughputWindow window;
    std::optional<double> memoryMaxMB;

    LoadState(std::shared_ptr<LoadRun> run, double maxSeconds, double effectiveSeconds, CPUMeter cpu)
        : run(std::move(run)), maxSeconds(maxSeconds), cpu(std::move(cpu)) {
        const std::uint64_t started = this->run->startedNs;
        endNs = started + static_cast<std::uint64_t>(effectiveSeconds * 1e9);
        nextStatsNs = started + statsPeriodNs;
    }
};

}  // namespace kestrava
