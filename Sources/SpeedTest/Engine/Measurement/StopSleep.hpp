#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace kestrava {

// Sleeps for the duration unless stop is requested first; true when the
// whole time passed. A duration not above 0 returns at once.
inline bool sleepUnlessStopped(std::chrono::nanoseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) return false;
    if (duration <= std::chrono::nanoseconds::zero()) return true;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace kestrava
