#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Platform/Threads/QualityOfService.hpp"
#include "Platform/Threads/ThreadTracker.hpp"

namespace kestrava {

// Named worker threads that their owner waits for. Threads are started and
// joined through the project's tracker: none outlives the group.
class ThreadGroup {
public:
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Starts one thread with the full dotted name (the kernel gets the short
    // form). Throws ThreadStartError when the system refuses it.
    void spawn(const std::string& name, QualityOfService qos, std::function<void()> body) {
        tracker_.spawn(name, qos, std::move(body));
    }
    // Returns once no member thread runs (at once when none ever ran).
    void wait() { (void)tracker_.waitAll(Duration::max()); }
    int running() const { return tracker_.running(); }

private:
    ThreadTracker tracker_;
};

}  // namespace kestrava
