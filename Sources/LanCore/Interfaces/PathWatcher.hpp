#pragma once
#include <functional>
#include <memory>

namespace kestrava {

// A source of "the network path changed" news for the interface monitor. The
// callback may run on any thread and must only hand the news on.
class PathWatcher {
public:
    virtual ~PathWatcher() = default;
    virtual bool start(std::function<void()> onChange) = 0;
    virtual void stop() = 0;

    // The system's: routing netlink change events of links, addresses and routes.
    static std::unique_ptr<PathWatcher> system();
};

}  // namespace kestrava
