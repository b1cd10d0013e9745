#pragma once
#include <condition_variable>
#include <mutex>

namespace kestrava {

// A count of outstanding pieces of work that a waiter can wait on with a time
// limit: enter once per piece, leave when it is done.
class CompletionGroup {
public:
    void enter() {
        std::lock_guard lock(mutex_);
        ++outstanding_;
    }
    void leave() {
        {
            std::lock_guard lock(mutex_);
            if (outstanding_ > 0) --outstanding_;
        }
        done_.notify_all();
    }
    // True when everything left before the time was up.
    bool waitFor(double seconds) {
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return outstanding_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int outstanding_ = 0;
};

}  // namespace kestrava
