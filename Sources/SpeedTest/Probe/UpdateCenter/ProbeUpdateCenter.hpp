#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Base/ObserverList.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateStatus.hpp"
#include "SpeedTest/Probe/Updates/ProbeUpdateCatalog.hpp"
#include "SpeedTest/Probe/Updates/ProbeUpdater.hpp"

namespace kestrava {

class MainExecutor;
class ThreadTracker;
class UserDefaults;

// The update state of every probe on the network, keyed by its address, and
// the runs that bring probes announcing "update" to the catalogued version,
// automatically from consider() or on demand from updateNow(). An observable
// model: all calls on the main thread; the network work runs on threads of
// its own, which post every change back through the executor. Destroying the
// centre stops and waits for its runs.
class ProbeUpdateCenter {
public:
    using Status = ProbeUpdateStatus;
    using Statuses = std::map<IPv4Address, Status>;
    using Date = std::chrono::system_clock::time_point;

    static constexpr const char* autoUpdateKey = "probe.autoUpdate";
    // An updated status is kept this long, then the next consider drops it.
    static constexpr std::chrono::seconds updatedHold{120};

    // What the centre reaches outside itself, so tests can shorten the waits.
    struct Environment {
        MainExecutor* executor = nullptr;  // required: the constructor throws std::invalid_argument without one
        // Where the builds are; empty: the application's resources.
        std::filesystem::path resources;
        std::function<Date()> now;  // empty: the system clock
        double infoTimeout = 2;     // seconds
        std::chrono::duration<double> backTimeout{40};
        ProbeWaitPacing pacing{};
    };

    ProbeUpdateCenter(std::optional<ProbeUpdateCatalog> catalog, UserDefaults& defaults, Environment environment);
    ~ProbeUpdateCenter();
    ProbeUpdateCenter(const ProbeUpdateCenter&) = delete;
    ProbeUpdateCenter& operator=(const ProbeUpdateCenter&) = delete;

    const std::optional<ProbeUpdateCatalog>& catalog() const noexcept { return catalog_; }
    std::optional<std::string> latestVersion() const;

    // "probe.autoUpdate"; true when absent or not a Boolean.
    bool autoUpdate() const;
    void setAutoUpdate(bool on);

    // ---- Observed ----
    const Statuses& statuses() const noexcept { return statuses_; }
    std::optional<Status> status(const DiscoveredProbe& probe) const;
    // Any probe updating or restarting.
    bool isUpdating() const;
    // Called after every change of statuses.
    ObserverList::Token observe(std::function<void()> callback) { return observers_.add(std::move(callback)); }
    void removeObserver(ObserverList::Token token) { observers_.remove(token); }

    // ---- Not observed ----
    const std::set<std::string>& attempted() const noexcept { return attempted_; }

    // With every new list of discovered probes: decides per probe whether it
    // is up to date, waits, needs a manual installation or is updated now.
    void consider(const std::vector<DiscoveredProbe>& probes, const std::optional<NetworkContext>& context,
                  bool testRunning);
    // Starts the probe's update at once. A probe that does not announce
    // "update" is never sent a build: it gets the manual status instead.
    void updateNow(const DiscoveredProbe& probe, const std::optional<NetworkContext>& context);

    // "192.168.1.20-1.4.0"
    static std::string attemptKey(IPv4Address address, const std::string& version);
    // What a probe older than the catalogue that cannot update itself is told.
    static std::string manualReason(const DiscoveredProbe& probe, const std::string& latest);
    static std::string noBuildReason(const std::optional<std::string>& platform);
    static std::string notBackMessage(const std::string& version, std::chrono::duration<double> limit);

private:
    struct Alive {};
    void start(const DiscoveredProbe& probe, const std::string& version, const std::optional<NetworkContext>& context,
               Statuses& next);
    void assign(Statuses next);
    void put(IPv4Address address, Status status);
    Date now() const;

    std::optional<ProbeUpdateCatalog> catalog_;
    UserDefaults& defaults_;
    Environment env_;
    Statuses statuses_;
    std::set<std::string> attempted_;
    std::map<IPv4Address, Date> updatedAt_;
    ObserverList observers_;
    std::shared_ptr<Alive> alive_;
    std::unique_ptr<ThreadTracker> runs_;
};

}  // namespace kestrava
