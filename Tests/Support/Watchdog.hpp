#pragma once
// A bound on a call that must end by itself: one that has not returned long
// after its limit (a wake-up that was lost, a wait that never ends) ends the
// binary, naming it, instead of leaving the run to hang until the suite's own
// time-out says nothing of what hung.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace kestrava::testing {

template <class Call>
void endsWithin(std::chrono::milliseconds limit, const char* what, Call&& call) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (ended.wait_for(lock, limit, [&] { return done; })) return;
        std::fprintf(stderr, "%s: still not over after %lld ms\n", what, static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
    });
    call();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
}

}  // namespace kestrava::testing
