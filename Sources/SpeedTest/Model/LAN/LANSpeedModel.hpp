#pragma once
#include "Base/ObserverList.hpp"
#include "Base/ProbePort.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Address/IPv4Subnet.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Engine/Measurement/SpeedPhase.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/LANTarget.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"
#include "SpeedTest/HTTP/NetworkRoute.hpp"
#include "SpeedTest/Model/LAN/LANTypes.hpp"
#include "SpeedTest/Model/Live/LiveSpeedState.hpp"
#include "SpeedTest/Model/Live/SpeedTestRunner.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Probe/Engine/ProbeUDPSettings.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace kestrava {

class BackgroundJobs;
class MainExecutor;
class SpeedHistory;
class UserDefaults;

// The observable model of the LAN speed test. It owns the list of probes
// discovered on the network (shared with the path map and the load test),
// the choice of target, the test settings kept in the user defaults, and the
// run of one test. Main thread only: the network work runs on named threads
// that post their answers back through the main executor.
class LANSpeedModel {
public:
    using Date = std::chrono::system_clock::time_point;
    using Done = std::function<void()>;

    // Every observed value; observers are told after a real change.
    enum class Property {
        probes,
        selectedProbeAddress,
        originAddress,
        vanishedProbe,
        probeDetails,
        busyMessages,
        tcpChecks,
        rememberedProbe,
        isDiscovering,
        isSilentDiscovery,
        hasDiscovered,
        lastDiscovery,
        discoveryError,
        localNetworkBlocked,
        targetMode,
        showsAdvanced,
        manualProbeText,
        detection,
        isCheckingPreparedHost,
        addressText,
        usesFullAddress,
        portText,
        useHTTPS,
        recentTargets,
        targetName,
        durationSeconds,
        connectionCount,
        udpEnabled,
        udpRateMbps,
        udpPacketSize,
        udpDurationSeconds,
        isRunning,
        lastResult,
        lastResultIsFromHistory,
        live,
        errorMessage,
        problem,
        probeProblem,
        wasCancelled,
        activeServer,
        ownTests,
    };
    static constexpr std::size_t propertyCount = static_cast<std::size_t>(Property::ownTests) + 1;

    struct TCPCheck {
        bool open = false;
        Date at{};
        friend bool operator==(const TCPCheck&, const TCPCheck&) = default;
    };

    static constexpr const char* durationKey = "speedtest.lan.duration";
    static constexpr const char* connectionsKey = "speedtest.lan.connections";
    static constexpr const char* udpEnabledKey = "speedtest.lan.udp.enabled";
    static constexpr const char* udpRateKey = "speedtest.lan.udp.rateMbps";
    static constexpr const char* udpPacketSizeKey = "speedtest.lan.udp.packetSize";
    static constexpr const char* udpDurationKey = "speedtest.lan.udp.duration";
    static constexpr const char* recentTargetsKey = "speedtest.lan.recentTargets";
    static constexpr const char* lastProbeKey = "speedtest.lan.lastProbe";

    static constexpr std::array<int, 5> durationOptions{5, 10, 15, 20, 30};
    static constexpr std::array<int, 7> connectionOptions{1, 2, 4, 6, 8, 12, 16};
    static constexpr std::array<double, 9> udpRateOptions{1, 5, 10, 25, 50, 100, 200, 500, 1000};
    static constexpr std::array<int, 8> udpPacketSizeOptions{64, 128, 256, 512, 1000, 1200, 1400, 1472};
    static constexpr std::array<int, 7> udpDurationOptions{2, 3, 5, 10, 15, 20, 30};
    static constexpr std::chrono::seconds refreshInterval{15};
    static constexpr std::chrono::seconds fastRefreshInterval{5};
    static constexpr std::size_t maxQueriedProbes = 16;
    static constexpr std::size_t maxRecentTargets = 6;

    // What the model reaches outside itself, so tests can point it elsewhere.
    struct Environment {
        std::function<Date()> now;  // empty: the system clock
        double queryTimeout = 1.5;  // seconds, per probe query
        std::chrono::milliseconds typingPause{400};
    };

    LANSpeedModel(SpeedHistory& history, UserDefaults& defaults, MainExecutor& main);
    LANSpeedModel(SpeedHistory& history, UserDefaults& defaults, MainExecutor& main, Environment environment);
    ~LANSpeedModel();
    LANSpeedModel(const LANSpeedModel&) = delete;
    LANSpeedModel& operator=(const LANSpeedModel&) = delete;

    ObserverList::Token observe(Property property, std::function<void()> callback);
    void removeObserver(Property property, ObserverList::Token token);

    // ---- Observed ----
    const std::vector<DiscoveredProbe>& probes() const noexcept { return probes_; }
    const std::optional<IPv4Address>& selectedProbeAddress() const noexcept { return selectedProbeAddress_; }
    void setSelectedProbeAddress(std::optional<IPv4Address> v) {
        assign(selectedProbeAddress_, v, Property::selectedProbeAddress);
    }
    const std::optional<IPv4Address>& originAddress() const noexcept { return originAddress_; }
    const std::optional<DiscoveredProbe>& vanishedProbe() const noexcept { return vanishedProbe_; }
    const std::map<IPv4Address, SpeedTestResult::ProbeInfo>& probeDetails() const noexcept { return probeDetails_; }
    const std::map<IPv4Address, std::string>& busyMessages() const noexcept { return busyMessages_; }
    const std::map<IPv4Address, TCPCheck>& tcpChecks() const noexcept { return tcpChecks_; }
    const std::optional<ProbeChoice>& rememberedProbe() const noexcept { return rememberedProbe_; }
    bool isDiscovering() const noexcept { return isDiscovering_; }
    bool isSilentDiscovery() const noexcept { return isSilentDiscovery_; }
    bool hasDiscovered() const noexcept { return hasDiscovered_; }
    const std::optional<Date>& lastDiscovery() const noexcept { return lastDiscovery_; }
    const std::optional<std::string>& discoveryError() const noexcept { return discoveryError_; }
    bool localNetworkBlocked() const noexcept { return localNetworkBlocked_; }
    LANTargetMode targetMode() const noexcept { return targetMode_; }
    void setTargetModeValue(LANTargetMode v) { assign(targetMode_, v, Property::targetMode); }
    bool showsAdvanced() const noexcept { return showsAdvanced_; }
    void setShowsAdvanced(bool v) { assign(showsAdvanced_, v, Property::showsAdvanced); }
    const std::string& manualProbeText() const noexcept { return manualProbeText_; }
    void setManualProbeText(std::string v);
    const LANServerDetection& detection() const noexcept { return detection_; }
    void setDetection(LANServerDetection v) { assign(detection_, std::move(v), Property::detection); }
    bool isCheckingPreparedHost() const noexcept { return isCheckingPreparedHost_; }
    const std::string& addressText() const noexcept { return addressText_; }
    void setAddressText(std::string v);
    bool usesFullAddress() const noexcept { return usesFullAddress_; }
    void setUsesFullAddressValue(bool v) { assign(usesFullAddress_, v, Property::usesFullAddress); }
    const std::string& portText() const noexcept { return portText_; }
    void setPortText(std::string v);
    bool useHTTPS() const noexcept { return useHTTPS_; }
    void setUseHTTPS(bool v);
    const std::vector<LANTarget>& recentTargets() const noexcept { return recentTargets_; }
    const std::optional<std::string>& targetName() const noexcept { return targetName_; }
    void setTargetName(std::optional<std::string> v) { assign(targetName_, std::move(v), Property::targetName); }

    int durationSeconds() const noexcept { return durationSeconds_; }
    void setDurationSeconds(int v);
    int connectionCount() const noexcept { return connectionCount_; }
    void setConnectionCount(int v);
    bool udpEnabled() const noexcept { return udpEnabled_; }
    void setUdpEnabled(bool v);
    double udpRateMbps() const noexcept { return udpRateMbps_; }
    void setUdpRateMbps(double v);
    int udpPacketSize() const noexcept { return udpPacketSize_; }
    void setUdpPacketSize(int v);
    int udpDurationSeconds() const noexcept { return udpDurationSeconds_; }
    void setUdpDurationSeconds(int v);

    bool isRunning() const noexcept { return isRunning_; }
    const std::optional<SpeedTestResult>& lastResult() const noexcept { return lastResult_; }
    bool lastResultIsFromHistory() const noexcept { return lastResultIsFromHistory_; }
    const LiveSpeedState& live() const noexcept { return live_; }
    const std::optional<std::string>& errorMessage() const noexcept { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> v) { assign(errorMessage_, std::move(v), Property::errorMessage); }
    const std::optional<OpenSpeedTestProblem>& problem() const noexcept { return problem_; }
    const std::optional<ProbeProblem>& probeProblem() const noexcept { return probeProblem_; }
    bool wasCancelled() const noexcept { return wasCancelled_; }
    const std::optional<LANServerKind>& activeServer() const noexcept { return activeServer_; }

    // ---- Not observed ----
    static constexpr double checkValidity = 10;  // seconds a TCP check counts
    std::uint16_t probePort = kestrava::probePort;
    std::optional<std::vector<IPv4Address>> discoveryTargets;  // instead of the whole subnet
    std::chrono::duration<double> discoveryDuration{1.2};
    int probeEchoes = 50;
    int missesToVanish = 2;
    const std::optional<IPv4Address>& preparedHost() const noexcept { return preparedHost_; }
    const std::map<IPv4Address, int>& misses() const noexcept { return misses_; }
    const std::optional<NetworkContext>& lastContext() const noexcept { return lastContext_; }

    // ---- Derived ----
    std::optional<IPv4Address> manualProbeHost() const;
    std::optional<SpeedPhase> phase() const;
    std::optional<std::string> summaryText() const;
    std::optional<ProbeUDPSettings> udpSettings() const;

    // ---- Discovered probes ----
    // One refresh: discovery, merge, selection, then the probe queries; done
    // runs on the main thread when all of it has ended (at once when there is
    // no context or a refresh is already under way).
    void refreshProbes(const std::optional<NetworkContext>& context, bool silent, Done done = {});
    void discoverProbes(const std::optional<NetworkContext>& context) { refreshProbes(context, false); }
    std::chrono::seconds nextRefreshInterval() const;
    std::set<IPv4Address> tcpBlockedProbes() const;
    std::optional<DiscoveredProbe> selectedProbe() const;
    std::optional<DiscoveredProbe> origin(const std::optional<IPv4Address>& destination) const;
    std::optional<DiscoveredProbe> origin() const { return origin(selectedProbeAddress_); }
    SpeedTestResult::ProbeInfo info(const DiscoveredProbe& probe) const;
    std::optional<IPv4Address> busyPeer(const DiscoveredProbe& probe) const;
    static bool canBeOrigin(const DiscoveredProbe& probe);
    void selectOrigin(const std::optional<DiscoveredProbe>& probe);
    void selectProbe(const DiscoveredProbe& probe);
    void useDiscoveredProbes() { setTargetMode(LANTargetMode::discovered, true); }
    void setTargetMode(LANTargetMode mode, bool byUser);
    void dismissVanishedProbe() { assign(vanishedProbe_, std::optional<DiscoveredProbe>{}, Property::vanishedProbe); }

    // ---- This computer's own tests ----
    // A probe busy with one of our own running tests, its notice naming one
    // of the clients that test comes from or no one, is that test's own. The
    // LAN test's probes read free in the list while it runs, for its screen.
    // A test another model runs (a load run, a path map from an origin probe)
    // leaves its probes as they announce themselves, the reason the other
    // screens give for not starting there. Either way, the moment the test
    // ends they are free, unless the probe turned it away as busy.
    // Started, such a test gets the call that ends it (once; later calls, or
    // calls after the model has gone, do nothing).
    using OwnTestEnd = std::function<void(bool turnedAwayBusy)>;
    using OwnTestHook = std::function<OwnTestEnd(std::vector<IPv4Address> probes, std::set<IPv4Address> clients)>;
    OwnTestEnd ownTestStarted(std::vector<IPv4Address> probes, std::set<IPv4Address> clients);
    // ownTestStarted for the models that run those tests; safe after the model has gone.
    OwnTestHook ownTestHook();
    // Whether one of our own running tests holds the probe (observed as ownTests).
    bool heldByOwnTest(IPv4Address probe) const;
    // The listed probe as a new test of ours finds it: busy while one of our
    // running tests holds it, since the probe would turn the new one away.
    DiscoveredProbe forNewTest(DiscoveredProbe probe) const;

    // ---- The test ----
    std::optional<NetworkRoute> routeOverride;  // handed to the OpenSpeedTest engine
    // The reason a test cannot start now, or none.
    std::optional<std::string> startIssue(const std::optional<NetworkContext>& context) const;
    std::optional<std::string> targetSummary() const;
    // Ignored while a test runs; a start issue goes to errorMessage.
    void start(const NetworkContext& context);
    void cancel() { runner_->cancel(); }
    void forget(const LANTarget& target);

    // ---- Typed targets ----
    enum class ProbeOutcomeKind { probe, busy, blocked, unreachable, none };
    struct ProbeOutcome {
        ProbeOutcomeKind kind = ProbeOutcomeKind::none;
        std::optional<SpeedTestResult::ProbeInfo> info;
        bool busy = false;
    };
    // Never throws; blocks the calling thread (a few seconds at most).
    static ProbeOutcome checkForProbe(IPv4Address host, std::uint16_t port, std::optional<std::uint32_t> interfaceIndex,
                                      double timeout = 1.5, std::stop_token stop = {});
    struct DetectedProbe {
        SpeedTestResult::ProbeInfo info;
        bool busy = false;
    };
    struct BlockedProbe {
        SpeedTestResult::ProbeInfo info;
        BlockedPort port = BlockedPort::tcp;
    };
    std::optional<DetectedProbe> manualDetectedProbe() const;
    std::optional<BlockedProbe> manualBlockedProbe() const;
    // After a short typing pause, checks what answers at the typed address.
    // Cancelled by the next call or by cancelDetection().
    void detectManualProbe(const std::optional<NetworkContext>& context, Done done = {});
    void cancelDetection();
    void prepare(IPv4Address host, std::optional<std::uint16_t> port, std::optional<std::string> name = std::nullopt);
    void select(const LANTarget& target);
    void adapt(const std::optional<IPv4Subnet>& subnet);
    void setUsesFullAddress(bool full, const std::optional<IPv4Subnet>& subnet);
    std::optional<LANTarget> target(const std::optional<IPv4Subnet>& subnet) const;
    std::optional<std::string> inputIssue(const std::optional<NetworkContext>& context) const;
    std::optional<LANServerKind> plannedServer() const;

private:
    struct Alive {};
    template <class T>
    void assign(T& field, T value, Property property) {
        if (field == value) {
            field = std::move(value);
            return;
        }
        field = std::move(value);
        notify(property);
    }
    void notify(Property property);
    void post(std::function<void(LANSpeedModel&)> job);
    Date now() const;
    void loadSettings();
    void loadLastFromHistory();

    // One of our own probe tests: the probes it runs against (the
    // destination, and the origin of a test between probes) and the clients
    // they see it come from (this computer on the test's interface; for the
    // destination, the origin). Kept once ended while a search that
    // overlapped it is still in flight.
    struct OwnRun {
        std::uint64_t serial = 0;
        bool active = false;
        std::uint64_t endedAt = 0;  // the count of ended runs, itself included
        bool lanTest = false;       // this model's own: its probes read free while it runs
        std::vector<IPv4Address> probes;
        std::set<IPv4Address> clients;
        // Ended refused as busy: the busy notices its probes give are
        // another's test, even when they name this computer.
        bool turnedAway = false;
    };
    std::uint64_t beginOwnRun(bool lanTest, std::vector<IPv4Address> probes, std::set<IPv4Address> clients);
    void endOwnRun(std::uint64_t serial, bool turnedAwayBusy);
    // How many runs have ended: a search that starts now overlaps the runs
    // running and those that end later, whenever they started.
    std::uint64_t searchMark() const { return endedRuns_; }
    // The runs that overlapped a search that started at the mark `since`,
    // whose busy notices are no reason to call their probes busy now: the
    // LAN test's, and any that has ended, unless its probe turned it away.
    std::vector<OwnRun> freeingRuns(std::uint64_t since) const;
    // Marks free the run's probes whose busy state is this run's own.
    void freeFromOwnRun(const OwnRun& run);
    void searchEnded(std::uint64_t since);
    void dropEndedRuns();

    void applyDiscovery(const std::vector<DiscoveredProbe>& found, std::uint64_t since);
    void discoveryFailed(std::exception_ptr error);
    struct DetailReply {
        std::optional<SpeedTestResult::ProbeInfo> info;
        std::optional<std::string> busyMessage;
        std::optional<bool> tcpOpen;
    };
    static DetailReply details(IPv4Address host, std::uint16_t port, bool busy,
                               std::optional<std::uint32_t> interfaceIndex, double timeout, std::stop_token stop);
    void checkProbes(const std::vector<DiscoveredProbe>& found, std::optional<std::uint32_t> interfaceIndex,
                     std::uint64_t since, Done done);
    void applyDetails(const std::vector<std::pair<IPv4Address, DetailReply>>& replies, std::uint64_t since);
    void rememberChoice(const DiscoveredProbe& probe);
    void clearProblems();
    void finish(SpeedTestOutcome outcome, LANTargetMode mode, IPv4Address host, std::optional<LANTarget> ostTarget);
    void remember(const LANTarget& target);
    void saveRecent();
    void applyOutcome(const ProbeOutcome& outcome, IPv4Address host);

    SpeedHistory& history_;
    UserDefaults& defaults_;
    MainExecutor& main_;
    Environment env_;
    std::array<ObserverList, propertyCount> observers_;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
    const std::weak_ptr<Alive> weakAlive_ = alive_;  // read by the network threads; never reassigned
    std::stop_source stop_;                          // asked when the model goes; the network work sees it
    std::unique_ptr<SpeedTestRunner> runner_;

    std::vector<DiscoveredProbe> probes_;
    std::optional<IPv4Address> selectedProbeAddress_;
    std::optional<IPv4Address> originAddress_;
    std::optional<DiscoveredProbe> vanishedProbe_;
    std::map<IPv4Address, SpeedTestResult::ProbeInfo> probeDetails_;
    std::map<IPv4Address, std::string> busyMessages_;
    std::map<IPv4Address, TCPCheck> tcpChecks_;
    std::optional<ProbeChoice> rememberedProbe_;
    bool isDiscovering_ = false;
    bool isSilentDiscovery_ = false;
    bool hasDiscovered_ = false;
    std::optional<Date> lastDiscovery_;
    std::optional<std::string> discoveryError_;
    bool localNetworkBlocked_ = false;
    LANTargetMode targetMode_ = LANTargetMode::discovered;
    bool showsAdvanced_ = false;
    std::string manualProbeText_;
    LANServerDetection detection_;
    bool isCheckingPreparedHost_ = false;
    std::string addressText_;
    bool usesFullAddress_ = false;
    std::string portText_ = "3000";
    bool useHTTPS_ = false;
    std::vector<LANTarget> recentTargets_;
    std::optional<std::string> targetName_;
    int durationSeconds_ = 10;
    int connectionCount_ = 6;
    bool udpEnabled_ = true;
    double udpRateMbps_ = 50;
    int udpPacketSize_ = 1200;
    int udpDurationSeconds_ = 5;
    bool isRunning_ = false;
    std::optional<SpeedTestResult> lastResult_;
    bool lastResultIsFromHistory_ = false;
    LiveSpeedState live_;
    std::optional<std::string> errorMessage_;
    std::optional<OpenSpeedTestProblem> problem_;
    std::optional<ProbeProblem> probeProblem_;
    bool wasCancelled_ = false;
    std::optional<LANServerKind> activeServer_;

    std::optional<IPv4Address> preparedHost_;
    std::vector<OwnRun> ownRuns_;
    std::uint64_t runSerial_ = 0;
    std::uint64_t endedRuns_ = 0;
    std::uint64_t lanRun_ = 0;               // the serial of the LAN test's run; 0: none
    std::multiset<std::uint64_t> searches_;  // the mark of each search in flight
    std::map<IPv4Address, int> misses_;
    std::optional<NetworkContext> lastContext_;
    std::shared_ptr<std::stop_source> prepareTask_;
    std::shared_ptr<std::stop_source> detectTask_;
    std::unique_ptr<BackgroundJobs> jobs_;  // last: joins before the rest goes
};

}  // namespace kestrava
