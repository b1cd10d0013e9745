#include "Platform/Threads/FileWorker.hpp"

#include "Platform/ThreadName.hpp"

namespace kestrava::detail {

FileWorker::FileWorker(std::string threadName)
    : name_(std::move(threadName)), thread_([this](std::stop_token stop) { run(stop); }) {}

FileWorker::~FileWorker() {
    thread_.request_stop();
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FileWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void FileWorker::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void FileWorker::run(std::stop_token stop) {
    setCurrentThreadName(name_);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, stop, [this] { return !jobs_.empty(); });
        if (jobs_.empty()) break;  // stop requested and nothing left to write
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job reports its own failures; one that escapes must not end the thread.
        }
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
    idle_.notify_all();
}

}  // namespace kestrava::detail
