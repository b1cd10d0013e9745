#include "Platform/Threads/BackgroundJobs.hpp"

#include "Platform/ThreadName.hpp"

namespace kestrava {

BackgroundJobs::~BackgroundJobs() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        if (w.thread.joinable()) w.thread.join();
}

void BackgroundJobs::reap() {
    std::list<Worker> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto next = std::next(it);
            if (it->done->load()) finished.splice(finished.end(), workers_, it);
            it = next;
        }
    }
    for (auto& w : finished) w.thread.join();
}

void BackgroundJobs::run(std::function<void()> job) {
    reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([name = threadName_, job = std::move(job), done] {
        setCurrentThreadName(name);
        job();
        done->store(true);
    });
    std::lock_guard lock(mutex_);
    workers_.push_back(Worker{std::move(thread), std::move(done)});
}

}  // namespace kestrava
