#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Base/ObserverList.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "LoadEngine/Types/LoadLocalCapacity.hpp"
#include "LoadEngine/Types/LoadPlan.hpp"
#include "LoadEngine/Types/LoadSnapshot.hpp"
#include "Platform/Threads/ThreadTracker.hpp"
#include "SpeedTest/Engine/Measurement/HostCPUSampler.hpp"
#include "SpeedTest/Load/LoadDriver/LoadDriver.hpp"
#include "SpeedTest/Load/LoadMonitors/LoadEchoMonitor.hpp"
#include "SpeedTest/Load/LoadRun/Controller/LoadController.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/LoadSettings/LoadPanelMode.hpp"
#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"
#include "SpeedTest/Map/PathMap/PathMap.hpp"
#include "SpeedTest/Map/PathMapper/PathMapEnvironment.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Probe/Protocol/LoadEndReason.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Probe/Protocol/ProbeLoadCounters.hpp"
#include "SpeedTest/Probe/Protocol/ProbeLoadResult.hpp"
#include "SpeedTest/Results/ProbeInfo.hpp"

namespace kestrava {

class LoadHistory;
class MainExecutor;
class MainThreadLink;
class SleepInhibitor;
class UserDefaults;

// The observable model of the load test ("Bombardeio"): the settings of the
// Normal and Expert panels, kept in the user defaults; the live state of one
// run; the result on show. Main thread only. A run's blocking calls (the
// connection, the waits for the probe, the drivers' snapshots and stops, the
// path map) run on one named thread that hands every stretch of model work
// back to the main thread and waits for it, so the controls interleave only
// between those stretches.
class LoadTestModel {
public:
    using ProbeInfo = speedresult::ProbeInfo;
    using Date = std::chrono::system_clock::time_point;

    enum class RunState { idle, connecting, mapping, baseline, peakDownload, peakUpload, filling, running, stopping };
    static bool isActive(RunState state) { return state != RunState::idle; }

    struct Problem {
        enum class Kind { outdatedProbe, busy, forbidden, unreachable, other };
        Kind kind = Kind::other;
        std::string title;
        std::string message;
        friend bool operator==(const Problem&, const Problem&) = default;
    };

    enum class Property {
        panelMode,
        normalTarget,
        settings,
        runSettings,
        runPanel,
        state,
        problem,
        probe,
        interfaceLabel,
        probeMaxConnections,
        localCapacity,
        samples,
        events,
        totals,
        probeCounters,
        idleEchoMs,
        elapsed,
        level,
        rampPaused,
        maxStableLevel,
        breakingPoint,
        peakDownloadMbps,
        peakUploadMbps,
        backgroundTargetRxMbps,
        backgroundTargetTxMbps,
        referenceLatencyMs,
        throughputAlert,
        lastSummary,
        pathMap,
        origin,
        summaryIsFromHistory,
    };
    static constexpr std::size_t propertyCount = static_cast<std::size_t>(Property::summaryIsFromHistory) + 1;

    static constexpr const char* panelModeKey = "load.panelMode";
    static constexpr const char* normalTargetKey = "load.normalTarget";
    static constexpr const char* settingsKey = "load.settings";
    static constexpr const char* activityReason = "Bombardeio em andamento";
    static constexpr std::size_t liveSampleLimit = 7200;
    static constexpr std::size_t pathSampleLimit = 7200;

    // The inhibitor defaults to logind's; tests may give their own.
    LoadTestModel(LoadHistory& history, UserDefaults& defaults, MainExecutor& main,
                  std::shared_ptr<SleepInhibitor> inhibitor = nullptr);
    // Asks a run in progress to stop and waits for its thread.
    ~LoadTestModel();
    LoadTestModel(const LoadTestModel&) = delete;
    LoadTestModel& operator=(const LoadTestModel&) = delete;

    ObserverList::Token observe(Property property, std::function<void()> callback);
    void removeObserver(Property property, ObserverList::Token token);

    // ---- Observed ----
    LoadPanelMode panelMode() const noexcept { return panelMode_; }
    // Every call writes "load.panelMode".
    void setPanelMode(LoadPanelMode mode);
    std::int64_t normalTarget() const noexcept { return normalTarget_; }
    const LoadSettings& settings() const noexcept { return settings_; }
    // A real change is saved and reaches a run started from the Expert panel.
    void setSettings(LoadSettings settings);
    const LoadSettings& runSettings() const noexcept { return runSettings_; }
    LoadPanelMode runPanel() const noexcept { return runPanel_; }
    RunState state() const noexcept { return state_; }
    const std::optional<Problem>& problem() const noexcept { return problem_; }
    const std::optional<ProbeInfo>& probe() const noexcept { return probe_; }
    const std::optional<std::string>& interfaceLabel() const noexcept { return interfaceLabel_; }
    const std::optional<std::int64_t>& probeMaxConnections() const noexcept { return probeMaxConnections_; }
    const load::LoadLocalCapacity& localCapacity() const noexcept { return localCapacity_; }
    const std::vector<LoadSample>& samples() const noexcept { return samples_; }
    const std::vector<LoadEvent>& events() const noexcept { return events_; }
    const load::LoadSnapshot& totals() const noexcept { return totals_; }
    const std::optional<ProbeLoadCounters>& probeCounters() const noexcept { return probeCounters_; }
    const std::optional<double>& idleEchoMs() const noexcept { return idleEchoMs_; }
    double elapsed() const noexcept { return elapsed_; }
    std::int64_t level() const noexcept { return level_; }
    bool rampPaused() const noexcept { return rampPaused_; }
    const std::optional<std::int64_t>& maxStableLevel() const noexcept { return maxStableLevel_; }
    const std::optional<LoadBreakingPoint>& breakingPoint() const noexcept { return breakingPoint_; }
    const std::optional<double>& peakDownloadMbps() const noexcept { return peakDownloadMbps_; }
    const std::optional<double>& peakUploadMbps() const noexcept { return peakUploadMbps_; }
    const std::optional<double>& backgroundTargetRxMbps() const noexcept { return backgroundTargetRxMbps_; }
    const std::optional<double>& backgroundTargetTxMbps() const noexcept { return backgroundTargetTxMbps_; }
    const std::optional<double>& referenceLatencyMs() const noexcept { return referenceLatencyMs_; }
    const std::optional<std::string>& throughputAlert() const noexcept { return throughputAlert_; }
    const std::optional<LoadRunSummary>& lastSummary() const noexcept { return lastSummary_; }
    const std::optional<PathMap>& pathMap() const noexcept { return pathMap_; }
    const std::optional<ProbeInfo>& origin() const noexcept { return origin_; }
    bool summaryIsFromHistory() const noexcept { return summaryIsFromHistory_; }

    // ---- Not observed ----
    // Hooks of the path map; with them a direct run maps its path.
    std::optional<PathMapEnvironment> pathEnvironment;
    LoadHistory& history() const noexcept { return history_; }
    // Tuning of the calibration and the loops.
    std::int64_t baselineSeconds = 3;
    std::int64_t peakSeconds = 6;
    std::int64_t fillSeconds = 10;
    std::chrono::milliseconds tickInterval{1000};
    std::optional<double> peakCapMbps;
    // Makes the run's drivers instead of the local or origin engines (tests).
    std::function<std::shared_ptr<LoadDriver>(std::int64_t workerThreads)> driverFactory;
    // Told what a run holds as it starts: the probes it runs against (the
    // target; the origin that generates the load) and the clients they see
    // it come from (this computer on the run's interface; for the target,
    // the origin). The call it gives is made as the run ends, with whether
    // the probe turned the run away as busy with another test.
    using OwnTestEnd = std::function<void(bool turnedAwayBusy)>;
    std::function<OwnTestEnd(std::vector<IPv4Address> probes, std::set<IPv4Address> clients)> ownTest;

    // ---- Derived ----
    bool isRunning() const noexcept { return isActive(state_); }
    std::optional<LoadSample> latest() const;
    LoadSettings displaySettings() const;
    std::int64_t maxConnections() const;
    bool hasFreshResult() const;

    // ---- Starting ----
    // The sentence that keeps a run from starting, or none.
    static std::optional<std::string> startIssue(const std::optional<DiscoveredProbe>& probe,
                                                 const std::optional<NetworkContext>& context);
    // Only in idle; the run's failures come back as problem and record.
    void start(const DiscoveredProbe& probe, const std::optional<DiscoveredProbe>& origin,
               const NetworkContext& context);
    static Problem problem(const ProbeFailure& failure);
    static Problem outdatedProblem(const std::optional<std::string>& version);
    // 10/8, 172.16/12, 192.168/16, 169.254/16 and 127/8.
    static bool isLocalAddress(IPv4Address address);

    // ---- Controls ----
    void stop();
    void addToTarget(std::int64_t step) { setNormalTarget(normalTarget_ + step); }
    void resetTarget() { setNormalTarget(LoadSettings::normalDefaultTarget); }
    void setLevel(std::int64_t n);
    void bump(std::int64_t step) { setLevel(level_ + step); }
    void pauseRamp() { holdRamp(true); }
    void resumeRamp() { holdRamp(false); }
    void showSummary(const LoadRunSummary& run);
    void dismissProblem() { assign(problem_, std::optional<Problem>{}, Property::problem); }

    // The time the run waits for the last summary of the probe, and the others.
    static constexpr double connectTimeout = 4;
    static constexpr double welcomeTimeout = 5;
    static constexpr double loadStartTimeout = 5;
    static constexpr double summaryTimeout = 5;
    static constexpr std::int64_t maxLoadSeconds = 86'400;
    static std::int64_t maxSecondsFor(std::int64_t maxMinutes);

private:
    struct Run;
    struct Sampled;
    template <class T>
    void assign(T& field, T value, Property property) {
        if (field == value) return;
        field = std::move(value);
        notify(property);
    }
    void notify(Property property);
    void persistSettings();
    void expertSettingsChanged(const LoadSettings& old);
    void setNormalTarget(std::int64_t n);
    void addEvent(LoadEvent::Kind kind, std::string text);
    void changeLevel(std::int64_t n, bool manual);
    void holdRamp(bool held);
    void setState(RunState state) { assign(state_, state, Property::state); }
    void endOwnTest(bool turnedAwayBusy);
    std::string unitWord() const;
    void applyBackground();
    load::LoadPlan controlPlan() const;

    // ---- The run (Run.cpp): worker-thread code, model work through the link ----
    void launch(const DiscoveredProbe& target, std::optional<std::pair<IPv4Address, std::uint16_t>> origin,
                const NetworkContext& context);
    void runThread(Run& run);
    void setUp(Run& run);
    void calibrate(Run& run);
    std::optional<LoadEndReason> measurePeak(Run& run, const std::shared_ptr<LoadDriver>& driver,
                                             load::LoadStreamDirection direction);
    LoadEndReason ramp(Run& run);
    void finish(Run& run, LoadEndReason reason, std::optional<std::string> error);
    std::shared_ptr<LoadDriver> makeDriver(Run& run, std::int64_t workerThreads);
    static void startKeepalive(Run& run);
    // Main thread: what a tick does before the snapshots, and after them.
    Sampled beginTick(Run& run, bool withMain, bool honourStop);
    static void takeSnapshots(Sampled& sampled);
    LoadSample finishSample(const Sampled& sampled, LoadStage stage);
    static void sleep(Run& run, std::chrono::steady_clock::duration duration);

    // ---- Samples and messages (Samples.cpp): main thread ----
    std::optional<LoadEndReason> drainControl(KVTPControl& control);
    void appendSample(LoadSample sample);
    void checkThroughput();
    void checkLocalLimit();
    LoadRunSummary makeSummary(LoadEndReason reason, const std::optional<std::string>& error) const;
    double secondsSinceClockStart() const;

    LoadHistory& history_;
    UserDefaults& defaults_;
    MainExecutor& main_;
    std::shared_ptr<SleepInhibitor> inhibitor_;
    std::array<ObserverList, propertyCount> observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    LoadPanelMode panelMode_ = LoadPanelMode::normal;
    std::int64_t normalTarget_ = LoadSettings::normalDefaultTarget;
    LoadSettings settings_;
    LoadSettings runSettings_;
    LoadPanelMode runPanel_ = LoadPanelMode::normal;
    RunState state_ = RunState::idle;
    std::optional<Problem> problem_;
    std::optional<ProbeInfo> probe_;
    std::optional<std::string> interfaceLabel_;
    std::optional<std::int64_t> probeMaxConnections_;
    load::LoadLocalCapacity localCapacity_;
    std::vector<LoadSample> samples_;
    std::vector<LoadEvent> events_;
    load::LoadSnapshot totals_;
    std::optional<ProbeLoadCounters> probeCounters_;
    std::optional<double> idleEchoMs_;
    double elapsed_ = 0;
    std::int64_t level_ = 0;
    bool rampPaused_ = false;
    std::optional<std::int64_t> maxStableLevel_;
    std::optional<LoadBreakingPoint> breakingPoint_;
    std::optional<double> peakDownloadMbps_;
    std::optional<double> peakUploadMbps_;
    std::optional<double> backgroundTargetRxMbps_;
    std::optional<double> backgroundTargetTxMbps_;
    std::optional<double> referenceLatencyMs_;
    std::optional<std::string> throughputAlert_;
    std::optional<LoadRunSummary> lastSummary_;
    std::optional<PathMap> pathMap_;
    std::optional<ProbeInfo> origin_;
    bool summaryIsFromHistory_ = false;

    OwnTestEnd ownTestEnd_;
    std::shared_ptr<LoadDriver> engine_;
    std::shared_ptr<LoadDriver> backgroundDown_;
    std::shared_ptr<LoadDriver> backgroundUp_;
    std::int64_t nextRemoteEngine_ = 1;
    std::optional<LoadController> controller_;
    std::optional<LoadEndReason> stopRequested_;
    HostCPUSampler cpuSampler_;
    std::vector<double> probeCPUSamples_;
    std::optional<double> probeMemoryPeak_;
    std::optional<ProbeLoadResult> probeResult_;
    Date startedAt_ = std::chrono::system_clock::now();
    std::int64_t peakActive_ = 0;
    std::optional<load::LoadLocalLimit> localLimitSeen_;
    std::vector<double> allEchoP95_;
    std::pair<std::int64_t, std::int64_t> echoTotals_{0, 0};
    load::LoadSnapshot previousMain_;
    load::LoadSnapshot previousDown_;
    load::LoadSnapshot previousUp_;
    load::LoadFailureCounts backgroundFailures_;
    std::map<load::LoadStreamDirection, bool> dropActive_;
    std::optional<double> idleEchoLossPercent_;
    std::vector<LoadSample> pathSamples_;
    double loadStartT_ = 0;
    std::chrono::steady_clock::time_point clockStart_ = std::chrono::steady_clock::now();

    std::shared_ptr<MainThreadLink> link_;
    std::unique_ptr<ThreadTracker> runThreads_;  // last: joined before the rest goes
};

}  // namespace kestrava
