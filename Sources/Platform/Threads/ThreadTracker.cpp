#include "Platform/Threads/ThreadTracker.hpp"

#include "Platform/ThreadName.hpp"
#include "Platform/Threads/ThreadStartError.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

namespace kestrava {

struct ThreadTracker::Start {
    ThreadTracker* tracker;
    Member* member;
    std::string name;
    QualityOfService qos;
    std::function<void()> body;
};

ThreadTracker::ThreadTracker(std::shared_ptr<StopFlag> stop)
    : stop_(stop ? std::move(stop) : std::make_shared<StopFlag>()), baseNice_(currentNice()) {}

ThreadTracker::~ThreadTracker() {
    stop_->set();
    std::vector<pthread_t> handles;
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] {
            for (const Member& m : members_)
                if (!m.started) return false;
            return true;
        });
        for (const Member& m : members_) handles.push_back(m.handle);
    }
    // The members stay until every thread is joined: a finishing thread still
    // marks its own entry.
    for (pthread_t h : handles) {
        // A tracked thread that destroys its own tracker cannot join itself.
        if (pthread_equal(h, pthread_self()))
            pthread_detach(h);
        else
            pthread_join(h, nullptr);
    }
}

void ThreadTracker::spawn(const std::string& name, QualityOfService qos, std::function<void(std::stop_token)> body) {
    spawn(name, qos, [body = std::move(body), token = stop_->token()] { body(token); });
}

void ThreadTracker::spawn(const std::string& name, QualityOfService qos, std::function<void()> body) {
    Member* member;
    {
        std::unique_lock lock(mutex_);
        reapLocked(lock);
        ++running_;
        member = &members_.emplace_back();
    }
    auto start = std::make_unique<Start>(Start{this, member, name, qos, std::move(body)});

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t handle;
    int code = pthread_create(&handle, &attributes, &ThreadTracker::run, start.get());
    pthread_attr_destroy(&attributes);

    std::unique_lock lock(mutex_);
    if (code != 0) {
        --running_;
        for (auto it = members_.begin(); it != members_.end(); ++it)
            if (&*it == member) {
                members_.erase(it);
                break;
            }
        lock.unlock();
        finished_.notify_all();
        throw ThreadStartError(name, code);
    }
    start.release();  // the thread owns it now
    member->handle = handle;
    member->started = true;
    lock.unlock();
    finished_.notify_all();
}

void* ThreadTracker::run(void* raw) {
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    setCurrentThreadName(start->name);
    applyToCurrentThread(start->qos, start->tracker->baseNice_);
    try {
        start->body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: ended by an exception: %s\n", start->name.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: ended by an exception\n", start->name.c_str());
    }
    // Whatever the body captured is let go before the thread counts as finished.
    start->body = nullptr;
    ThreadTracker* tracker = start->tracker;
    Member* member = start->member;
    start.reset();
    tracker->finish(member);
    return nullptr;
}

void ThreadTracker::finish(Member* member) {
    {
        std::lock_guard lock(mutex_);
        --running_;
        member->finished = true;
    }
    finished_.notify_all();
}

void ThreadTracker::reapLocked(std::unique_lock<std::mutex>& lock) {
    std::vector<pthread_t> done;
    for (auto it = members_.begin(); it != members_.end();) {
        if (it->started && it->finished) {
            done.push_back(it->handle);
            it = members_.erase(it);
        } else {
            ++it;
        }
    }
    if (done.empty()) return;
    // A finished thread is only returning from its start routine: joining is brief.
    lock.unlock();
    for (pthread_t h : done) {
        if (pthread_equal(h, pthread_self()))
            pthread_detach(h);
        else
            pthread_join(h, nullptr);
    }
    lock.lock();
}

bool ThreadTracker::waitAll(double seconds) {
    auto deadline = std::chrono::steady_clock::now();
    if (seconds > 0) {
        // Bounded so that an absurd value cannot overflow the clock.
        double capped = seconds < 1e9 ? seconds : 1e9;
        deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(capped));
    }
    std::unique_lock lock(mutex_);
    bool none = finished_.wait_until(lock, deadline, [this] { return running_ <= 0; });
    reapLocked(lock);
    return none || running_ <= 0;
}

int ThreadTracker::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

}  // namespace kestrava
