#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/HostInfo/CPUMeter.hpp"
#include "ProbeServer/Server/Load/LoadRun.hpp"
#include "ProbeServer/Server/ThroughputWindow.hpp"

namespace kestrava {

// A control session's side of its running load test.
struct LoadState {
    static constexpr Duration statsPeriod = std::chrono::milliseconds(500);

    std::shared_ptr<LoadRun> run;
    // As requested (the live status and the log show it); end uses the
    // effective maximum, which the configuration's time limit may lower.
    double maxSeconds = 0;
    UptimeInstant end{};
    UptimeInstant nextStats{};
    CPUMeter cpu;
    ThroughputWindow window;
    std::optional<double> memoryMaxMB;

    LoadState(std::shared_ptr<LoadRun> run, double maxSeconds, double effectiveSeconds, CPUMeter cpu)
        : run(std::move(run)), maxSeconds(maxSeconds), cpu(std::move(cpu)) {
        const UptimeInstant started = this->run->started;
        end = started + durationFromSeconds(effectiveSeconds);
        nextStats = started + statsPeriod;
    }
};

}  // namespace kestrava
