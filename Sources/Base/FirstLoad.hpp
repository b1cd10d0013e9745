#pragma once
#include <functional>
#include <utility>
#include <vector>

namespace kestrava {

// The first read of a store that a main-thread model loads once: callers
// during the read share it, and changes made before it finished wait for it,
// so a save never writes a list that lacks the stored records. Not
// thread-safe: the model's thread only.
class FirstLoad {
public:
    using Job = std::function<void()>;

    bool done() const noexcept { return loaded_; }

    // Runs `waiter` once the read is done (now, when it is). True when the
    // caller must start the read.
    bool wait(Job waiter) {
        if (loaded_) {
            if (waiter) waiter();
            return false;
        }
        if (waiter) waiters_.push_back(std::move(waiter));
        return begin();
    }

    // Runs `change` now when the read is done, else right after it. True
    // when the caller must start the read.
    bool after(Job change) {
        if (loaded_) {
            change();
            return false;
        }
        changes_.push_back(std::move(change));
        return begin();
    }

    // The read is over: done from now on; then `announce`, the held changes
    // in their order, and the waiters.
    void finish(const Job& announce) {
        loading_ = false;
        loaded_ = true;
        if (announce) announce();
        auto changes = std::exchange(changes_, {});
        for (auto& change : changes) change();
        auto waiters = std::exchange(waiters_, {});
        for (auto& waiter : waiters) waiter();
    }

private:
    bool begin() {
        if (loading_) return false;
        loading_ = true;
        return true;
    }

    bool loaded_ = false;
    bool loading_ = false;
    std::vector<Job> changes_;
    std::vector<Job> waiters_;
};

}  // namespace kestrava
