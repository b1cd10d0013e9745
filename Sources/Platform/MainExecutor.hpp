#pragma once
#include <deque>
#include <functional>
#include <mutex>

namespace kestrava {

// The one place where observable models live. Engines hand their results to
// it and never touch the models from their own threads. The application
// implements it over its event loop; tests use QueueExecutor.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    // Runs the job later on the main thread. Safe from any thread.
    virtual void post(std::function<void()> job) = 0;
};

// A main thread that a test drives by hand.
class QueueExecutor final : public MainExecutor {
public:
    void post(std::function<void()> job) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    // Runs the jobs posted so far, and those they post; returns how many ran.
    int drain() {
        int ran = 0;
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex_);
                if (jobs_.empty()) return ran;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
            ++ran;
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

}  // namespace kestrava
