#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "LanCore/Interfaces/NetworkContext.hpp"
#include "LoadEngine/Types/LoadSnapshot.hpp"
#include "Platform/Power/SleepInhibitor.hpp"
#include "Platform/Threads/ThreadTracker.hpp"
#include "SpeedTest/Load/LoadDriver/LoadDriver.hpp"
#include "SpeedTest/Load/LoadMonitors/LoadEchoMonitor.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/LoadTestModel/MainThreadLink.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Probe/Protocol/KVTPSession.hpp"

namespace kestrava {

// What one run holds on its own thread, from its start to its end.
struct LoadTestModel::Run {
    std::shared_ptr<MainThreadLink> link;
    DiscoveredProbe target;
    std::optional<std::pair<IPv4Address, std::uint16_t>> origin;
    NetworkContext context;
    std::int64_t baselineSeconds = 3;
    std::int64_t peakSeconds = 6;
    std::int64_t fillSeconds = 10;
    std::chrono::milliseconds tickInterval{1000};
    std::optional<double> peakCapMbps;
    std::function<std::shared_ptr<LoadDriver>(std::int64_t)> driverFactory;
    std::shared_ptr<SleepInhibitor> inhibitor;
    std::unique_ptr<SleepInhibitor::Token> activity;
    std::shared_ptr<KVTPControl> control;
    KVTPSession session;
    std::unique_ptr<ThreadTracker> keepalive;
    std::shared_ptr<LoadEchoMonitor> monitor;
    std::shared_ptr<LoadDriver> down;
    std::shared_ptr<LoadDriver> up;
    std::shared_ptr<LoadDriver> engine;
    std::optional<double> idleP95;
};

// One tick between its two stretches on the main thread: the drivers it
// reads, their snapshots, the echo interval, or the reason the run ends.
struct LoadTestModel::Sampled {
    std::optional<LoadEndReason> reason;
    LoadEchoMonitor::Interval echo;
    std::shared_ptr<LoadDriver> main;
    std::shared_ptr<LoadDriver> down;
    std::shared_ptr<LoadDriver> up;
    load::LoadSnapshot mainSnapshot;
    load::LoadSnapshot downSnapshot;
    load::LoadSnapshot upSnapshot;
};

}  // namespace kestrava
