#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "Platform/UserDefaults.hpp"

namespace kestrava::testing {

// An interface monitor that reads the test's own list, with no path watcher
// and its refreshes run in place.
inline std::unique_ptr<InterfaceMonitor> listedInterfaces(MainExecutor& main,
                                                          std::function<std::vector<NetInterface>()> list) {
    return std::make_unique<InterfaceMonitor>(main, InterfaceMonitor::Options{
                                                        std::move(list),
                                                        [] { return std::unique_ptr<PathWatcher>(); },
                                                        [](std::function<void()> job) { job(); },
                                                        [] { return std::chrono::system_clock::now(); },
                                                        std::chrono::milliseconds(2000),
                                                    });
}

// A selection over that monitor that finds local network access granted
// (each check told to `onCheck`, when given), its checks run in place.
inline std::unique_ptr<NetworkSelection> grantedSelection(InterfaceMonitor& monitor, MainExecutor& main,
                                                          UserDefaults& defaults, std::function<void()> onCheck = {}) {
    return std::make_unique<NetworkSelection>(
        monitor, main,
        NetworkSelection::Options{
            [onCheck = std::move(onCheck)](const NetworkContext&, std::chrono::milliseconds) {
                if (onCheck) onCheck();
                return LocalNetworkAccess::Status::granted;
            },
            [](std::function<void()> job) { job(); },
            &defaults,
        });
}

}  // namespace kestrava::testing
