#pragma once
#include "Platform/MainExecutor.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace kestrava::test {

// Serves the manual main loop until the condition holds or the time is up.
inline bool runUntil(QueueExecutor& main, const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (main.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    main.drain();
    return true;
}

}  // namespace kestrava::test
