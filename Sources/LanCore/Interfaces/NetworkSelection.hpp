#pragma once
#include "Base/ObserverList.hpp"
#include "LanCore/Interfaces/LocalNetworkAccess.hpp"
#include "LanCore/Interfaces/NetInterface.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "Platform/Threads/BackgroundJobs.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrava {

class InterfaceMonitor;
class MainExecutor;
class UserDefaults;

// The user's choice of the interface every test leaves by, remembered under
// "selectedInterface", with the Local Network state of that interface. All
// members are for the main thread only; checks run on background threads and
// publish back through the executor.
class NetworkSelection {
public:
    using Status = LocalNetworkAccess::Status;
    using Checker = std::function<Status(const NetworkContext&, std::chrono::milliseconds)>;
    using Runner = std::function<void(std::function<void()>)>;

    static constexpr const char* defaultsKey = "selectedInterface";
    static constexpr std::chrono::milliseconds checkTimeout{1500};

    struct Options {
        Checker checker;                   // LocalNetworkAccess::check by default
        Runner runner;                     // a thread of its own per check by default
        UserDefaults* defaults = nullptr;  // the standard defaults by default
    };

    NetworkSelection(InterfaceMonitor& monitor, MainExecutor& executor);
    NetworkSelection(InterfaceMonitor& monitor, MainExecutor& executor, Options options);
    ~NetworkSelection();
    NetworkSelection(const NetworkSelection&) = delete;
    NetworkSelection& operator=(const NetworkSelection&) = delete;

    // Starts the monitor, waits up to about 2 s for a first list, then checks.
    void start();
    // Checks the permission for the current context and publishes the result.
    void checkLocalNetwork();

    const std::optional<std::string>& selectedName() const noexcept { return selectedName_; }
    // Stores the choice (nullopt: automatic); a different value starts a check.
    void setSelectedName(std::optional<std::string> name);
    Status localNetwork() const noexcept { return localNetwork_; }

    bool isAutomatic() const noexcept { return !selectedName_; }
    std::optional<NetInterface> selected() const;
    // The test context of selected, when it is connected.
    std::optional<NetworkContext> context() const;
    // "Wi-Fi · wlan0", or "Sem interface".
    std::string routeDescription() const;

    InterfaceMonitor& monitor() noexcept { return monitor_; }

    ObserverList::Token observeSelectedName(std::function<void()> callback) {
        return selectedObservers_.add(std::move(callback));
    }
    ObserverList::Token observeLocalNetwork(std::function<void()> callback) {
        return localNetworkObservers_.add(std::move(callback));
    }
    void removeObserver(ObserverList::Token token) {
        selectedObservers_.remove(token);
        localNetworkObservers_.remove(token);
    }

private:
    void setLocalNetwork(Status status);
    void waitPass(int pass);

    InterfaceMonitor& monitor_;
    MainExecutor& executor_;
    Options options_;
    std::unique_ptr<BackgroundJobs> jobs_;
    std::shared_ptr<NetworkSelection*> self_;

    std::optional<std::string> selectedName_;
    Status localNetwork_ = Status::unknown;
    ObserverList selectedObservers_;
    ObserverList localNetworkObservers_;
};

}  // namespace kestrava
