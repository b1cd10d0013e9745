#include "SpeedTest/Map/PathMapper/PathMapPause.hpp"

#include <condition_variable>
#include <mutex>

namespace kestrava {

void PathMapPause::sleep(Duration duration, std::stop_token stop) {
    if (duration <= Duration::zero()) return;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
}

}  // namespace kestrava
