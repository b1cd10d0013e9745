#include "Platform/Threads/ThreadTracker.hpp"

#include "Platform/ThreadName.hpp"
#include "Platform/Threads/ThreadStartError.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

namespace kestrava {
using detail::applyToCurrentThread;
using detail::currentNice;

namespace {

struct Refusal {
    std::mutex mutex;
    std::string name;
    int code = 0;
};

Refusal& refusal() {
    static Refusal shared;
    return shared;
}

int refusedCode(const std::string& name) {
    Refusal& r = refusal();
    std::lock_guard lock(r.mutex);
    return !r.name.empty() && r.name == name ? r.code : 0;
}

}  // namespace

void ThreadTracker::refuseStarts(const std::string& name, int code) {
    Refusal& r = refusal();
    std::lock_guard lock(r.mutex);
    r.name = name;
    r.code = code;
}

struct ThreadTracker::Start {
    std::shared_ptr<Shared> shared;
    int baseNice;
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
        Shared& s = *shared_;
        std::unique_lock lock(s.mutex);
        s.finished.wait(lock, [&s] {
            for (const Member& m : s.members)
                if (!m.started) return false;
            return true;
        });
        for (const Member& m : s.members) handles.push_back(m.handle);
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
    Shared& s = *shared_;
    Member* member;
    {
        std::unique_lock lock(s.mutex);
        s.reapLocked(lock);
        ++s.running;
        member = &s.members.emplace_back();
    }
    auto start = std::make_unique<Start>(Start{shared_, baseNice_, member, name, qos, std::move(body)});

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t handle;
    int code = refusedCode(name);
    if (code == 0) code = pthread_create(&handle, &attributes, &ThreadTracker::run, start.get());
    pthread_attr_destroy(&attributes);

    std::unique_lock lock(s.mutex);
    if (code != 0) {
        --s.running;
        for (auto it = s.members.begin(); it != s.members.end(); ++it)
            if (&*it == member) {
                s.members.erase(it);
                break;
            }
        lock.unlock();
        s.finished.notify_all();
        throw ThreadStartError(name, code);
    }
    (void)start.release();  // the thread owns it now
    member->handle = handle;
    member->started = true;
    lock.unlock();
    s.finished.notify_all();
}

void* ThreadTracker::run(void* raw) {
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    setCurrentThreadName(start->name);
    applyToCurrentThread(start->qos, start->baseNice);
    try {
        start->body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: ended by an exception: %s\n", start->name.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: ended by an exception\n", start->name.c_str());
    }
    // Whatever the body captured is let go before the thread counts as finished.
    start->body = nullptr;
    std::shared_ptr<Shared> shared = std::move(start->shared);
    Member* member = start->member;
    start.reset();
    shared->finish(member);
    return nullptr;
}

void ThreadTracker::Shared::finish(Member* member) {
    {
        std::lock_guard lock(mutex);
        --running;
        member->finished = true;
    }
    finished.notify_all();
}

void ThreadTracker::Shared::reapLocked(std::unique_lock<std::mutex>& lock) {
    std::vector<pthread_t> done;
    for (auto it = members.begin(); it != members.end();) {
        if (it->started && it->finished) {
            done.push_back(it->handle);
            it = members.erase(it);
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

bool ThreadTracker::waitAll(Duration timeout) {
    // Bounded so that Duration::max() cannot overflow the clock.
    constexpr Duration longest = std::chrono::hours(24 * 365 * 30);
    auto deadline = std::chrono::steady_clock::now();
    if (timeout > Duration::zero()) deadline += std::min(timeout, longest);
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    bool none = s.finished.wait_until(lock, deadline, [&s] { return s.running <= 0; });
    s.reapLocked(lock);
    return none || s.running <= 0;
}

int ThreadTracker::running() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

}  // namespace kestrava
