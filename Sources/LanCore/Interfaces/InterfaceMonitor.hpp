#pragma once
#include "Base/ObserverList.hpp"
#include "LanCore/Interfaces/NetInterface.hpp"
#include "LanCore/Interfaces/PathWatcher.hpp"
#include "Platform/Threads/BackgroundJobs.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

class MainExecutor;

// An always current list of the machine's interfaces. It re-reads the
// inventory on every change the system reports and, in any case, every 2 s;
// the reading runs on a background thread, the publication on the main
// thread. All members are for the main thread only (the executor's thread).
class InterfaceMonitor {
public:
    using Clock = std::chrono::system_clock;
    using Runner = std::function<void(std::function<void()>)>;

    struct Options {
        // The inventory; tests give their own lists.
        std::function<std::vector<NetInterface>()> snapshot;
        // Makes the path watcher at each start; nullptr watches nothing.
        std::function<std::unique_ptr<PathWatcher>()> pathWatcher;
        // Runs a blocking job off the main thread; by default a thread of its own.
        Runner runner;
        std::function<Clock::time_point()> now;
        std::chrono::milliseconds period{2000};
    };

    // A date long before any refresh.
    static constexpr Clock::time_point distantPast{};

    // The system's inventory and change events.
    explicit InterfaceMonitor(MainExecutor& executor);
    InterfaceMonitor(MainExecutor& executor, Options options);
    ~InterfaceMonitor();
    InterfaceMonitor(const InterfaceMonitor&) = delete;
    InterfaceMonitor& operator=(const InterfaceMonitor&) = delete;

    // Begins watching and requests a first refresh; nothing when started.
    void start();
    // Stops the periodic refresh and the path watcher; at most one more
    // refresh follows, and a refresh in flight still publishes. The monitor
    // can be started again.
    void stop();
    // One refresh now; dropped while one is in flight.
    void refresh();

    bool isStarted() const noexcept { return started_; }
    bool isRefreshing() const noexcept { return refreshing_; }

    const std::vector<NetInterface>& interfaces() const noexcept { return interfaces_; }
    Clock::time_point lastUpdate() const noexcept { return lastUpdate_; }
    // The first interface of that name in list order.
    std::optional<NetInterface> interface(const std::optional<std::string>& name) const;
    std::vector<NetInterface> selectable() const;
    std::optional<NetInterface> primary() const;

    // Called after interfaces (or lastUpdate) took a different value.
    ObserverList::Token observeInterfaces(std::function<void()> callback) {
        return interfacesObservers_.add(std::move(callback));
    }
    ObserverList::Token observeLastUpdate(std::function<void()> callback) {
        return lastUpdateObservers_.add(std::move(callback));
    }
    void removeObserver(ObserverList::Token token) {
        interfacesObservers_.remove(token);
        lastUpdateObservers_.remove(token);
    }

private:
    void publish(std::vector<NetInterface> list);
    void scheduleTick(std::uint64_t generation);

    MainExecutor& executor_;
    Options options_;
    std::unique_ptr<BackgroundJobs> jobs_;
    std::shared_ptr<InterfaceMonitor*> self_;  // weakly held by posted jobs

    std::vector<NetInterface> interfaces_;
    Clock::time_point lastUpdate_ = distantPast;
    std::unique_ptr<PathWatcher> pathWatcher_;
    bool started_ = false;
    std::uint64_t generation_ = 0;  // of the periodic task; a stop ends the old one
    bool refreshing_ = false;
    ObserverList interfacesObservers_;
    ObserverList lastUpdateObservers_;
};

}  // namespace kestrava
