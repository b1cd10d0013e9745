#pragma once
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kestrava {

// Runs blocking jobs of a main-thread model each on a named thread of its
// own, and waits for the ones still running when it is destroyed, so that no
// job outlives its owner. Finished threads are joined at the next run.
class BackgroundJobs {
public:
    explicit BackgroundJobs(std::string threadName) : threadName_(std::move(threadName)) {}
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    void run(std::function<void()> job);

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void reap();

    std::string threadName_;
    std::mutex mutex_;
    std::list<Worker> workers_;
};

}  // namespace kestrava
