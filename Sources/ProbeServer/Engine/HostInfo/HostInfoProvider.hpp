#pragma once
#include "LanCore/Interfaces/NetInterface.hpp"
#include "Platform/Host/HostSystem.hpp"
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/HostInfo/ProbeHostInfo.hpp"
#include "ProbeServer/Engine/HostInfo/ProbeLoadCapability.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

class BackgroundJobs;

// Builds and caches the probe's description. What cannot change while the
// probe runs is read once; the computer's name and the interfaces are read
// again when older than the caller allows. Shared by the control sessions,
// the UDP service and the application; thread-safe. The system is never
// queried under a lock.
class HostInfoProvider {
public:
    struct Fixed {
        std::string os;
        std::string osShort;
        std::optional<std::string> model;
        std::optional<std::string> hardwareModel;
        std::string cpuModel;
        int cpuCount = 0;
        std::optional<std::string> cpuTopology;
        friend bool operator==(const Fixed&, const Fixed&) = default;
    };

    struct Options {
        std::function<Fixed()> fixed;  // readFixed() by default
        std::function<std::string()> computerName;
        std::function<std::vector<ProbeHostInfo::Interface>()> interfaces;
        std::function<UptimeInstant()> now;  // UptimeClock::now by default
        // Runs the background refresh of cachedSnapshot(); a thread by default.
        std::function<void(std::function<void()>)> runner;
    };

    static constexpr Duration defaultMaxAge = std::chrono::seconds(5);

    explicit HostInfoProvider(std::string version);
    HostInfoProvider(std::string version, Options options);
    ~HostInfoProvider();
    HostInfoProvider(const HostInfoProvider&) = delete;
    HostInfoProvider& operator=(const HostInfoProvider&) = delete;

    // Re-reads name and interfaces first when never loaded or older than
    // maxAge; may block for the interface inventory.
    ProbeHostInfo snapshot(Duration maxAge = defaultMaxAge);
    // Never waits for the inventory: starts at most one background refresh
    // when one is due and returns what the cache holds (the name read now and
    // no interfaces when it was never loaded).
    ProbeHostInfo cachedSnapshot();

    void setLoadCapability(std::optional<ProbeLoadCapability> capability);
    void setPeerEnabled(bool enabled) noexcept { peerEnabled_.store(enabled); }
    const Fixed& fixed() const noexcept { return fixed_; }
    const std::string& version() const noexcept { return version_; }

    // ---- The Linux readings ----

    static Fixed readFixed();
    // "Debian GNU/Linux 12" from NAME and VERSION_ID (the PRETTY_NAME when
    // there is no NAME; "Linux" without either), the kernel release in
    // parentheses for os.
    static std::pair<std::string, std::string> osTexts(const std::map<std::string, std::string>& osRelease,
                                                       const std::optional<std::string>& kernelRelease);
    // Levels from fastest, "8 Performance + 8 Efficiency"; unnamed levels are
    // "nível " + index; nothing for fewer than two levels.
    static std::optional<std::string> topology(const std::vector<HostSystem::CpuLevel>& levels);
    static std::vector<ProbeHostInfo::Interface> readInterfaces();

private:
    struct Cache {
        std::string name;
        std::optional<std::vector<ProbeHostInfo::Interface>> interfaces;
        std::optional<UptimeInstant> loadedAt;
        bool refreshing = false;
    };
    ProbeHostInfo compose(const Cache& cache) const;
    void store(std::string name, std::vector<ProbeHostInfo::Interface> interfaces, UptimeInstant at);

    std::string version_;
    Options options_;
    Fixed fixed_;
    std::unique_ptr<BackgroundJobs> jobs_;

    mutable std::mutex cacheMutex_;
    Cache cache_;
    mutable std::mutex loadMutex_;
    std::optional<ProbeLoadCapability> loadCapability_;
    std::atomic<bool> peerEnabled_{false};
};

}  // namespace kestrava
