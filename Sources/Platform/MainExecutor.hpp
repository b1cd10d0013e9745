#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace kestrava {

// The one place where observable models live. Engines hand their results to
// it and never touch the models from their own threads. The application
// implements it over its Qt event loop; the headless probe uses RunLoopExecutor
// and tests QueueExecutor.
class MainExecutor {
public:
    using Job = std::function<void()>;
    using Duration = std::chrono::milliseconds;
    virtual ~MainExecutor() = default;
    // Runs the job later on the main thread. Safe from any thread.
    virtual void post(Job job) = 0;
    // Runs the job on the main thread once the delay has passed.
    virtual void postAfter(Duration delay, Job job) = 0;
};

// A main thread that a test drives by hand, with a clock of its own that only
// advance() moves, so schedules can be checked without waiting.
class QueueExecutor final : public MainExecutor {
public:
    void post(Job job) override;
    void postAfter(Duration delay, Job job) override;
    // Runs the jobs that are due, and those they post; returns how many ran.
    int drain();
    // Moves the clock on, running each timed job at its time, in order.
    int advance(Duration by);
    Duration now() const;
    std::size_t pendingTimed() const;

private:
    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
    std::multimap<Duration, Job> timed_;
    Duration now_{0};
};

// A main thread of its own for programs without a GUI event loop: run() serves
// posted jobs on the calling thread until stop().
class RunLoopExecutor final : public MainExecutor {
public:
    void post(Job job) override;
    void postAfter(Duration delay, Job job) override;
    void run();
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::multimap<Clock::time_point, Job> timed_;
    bool stopping_ = false;
};

}  // namespace kestrava
