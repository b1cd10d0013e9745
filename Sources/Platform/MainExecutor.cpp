#include "Platform/MainExecutor.hpp"

namespace kestrava {

void QueueExecutor::post(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

void QueueExecutor::postAfter(Duration delay, Job job) {
    std::lock_guard lock(mutex_);
    timed_.emplace(now_ + (delay.count() > 0 ? delay : Duration{0}), std::move(job));
}

int QueueExecutor::drain() {
    int ran = 0;
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                auto due = timed_.begin();
                if (due == timed_.end() || due->first > now_) return ran;
                job = std::move(due->second);
                timed_.erase(due);
            } else {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
        }
        job();
        ++ran;
    }
}

int QueueExecutor::advance(Duration by) {
    Duration target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + by;
    }
    int ran = drain();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            auto due = timed_.begin();
            if (due == timed_.end() || due->first > target) {
                now_ = target;
                break;
            }
            now_ = std::max(now_, due->first);
        }
        ran += drain();
    }
    return ran + drain();
}

MainExecutor::Duration QueueExecutor::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t QueueExecutor::pendingTimed() const {
    std::lock_guard lock(mutex_);
    return timed_.size();
}

void RunLoopExecutor::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void RunLoopExecutor::postAfter(Duration delay, Job job) {
    {
        std::lock_guard lock(mutex_);
        timed_.emplace(Clock::now() + delay, std::move(job));
    }
    wake_.notify_one();
}

void RunLoopExecutor::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!jobs_.empty()) {
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        auto due = timed_.begin();
        if (due != timed_.end() && due->first <= Clock::now()) {
            Job job = std::move(due->second);
            timed_.erase(due);
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        if (due == timed_.end())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, due->first);
    }
    stopping_ = false;
}

void RunLoopExecutor::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

}  // namespace kestrava
