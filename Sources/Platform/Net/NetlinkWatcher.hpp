#pragma once
#include "Platform/UniqueFd.hpp"

#include <functional>
#include <thread>

namespace kestrava {

// Tells when the kernel reports a change of links, addresses or IPv4 routes.
// A burst of change messages read in one go gives one call. The callback runs
// on the watcher's own thread ("Kestrava.interfaces.path") and must only hand
// the news on.
class NetlinkWatcher {
public:
    using Callback = std::function<void()>;

    NetlinkWatcher() = default;
    ~NetlinkWatcher();
    NetlinkWatcher(const NetlinkWatcher&) = delete;
    NetlinkWatcher& operator=(const NetlinkWatcher&) = delete;

    // false when the change socket cannot be opened (nothing runs then).
    // Calling it while running does nothing and returns true.
    bool start(Callback callback);
    // Ends the thread and waits for it; the callback is not called afterwards.
    void stop();
    bool running() const noexcept { return thread_.joinable(); }

private:
    std::jthread thread_;
    UniqueFd wake_;
};

}  // namespace kestrava
