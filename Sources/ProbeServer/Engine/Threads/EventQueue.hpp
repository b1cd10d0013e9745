#pragma once
#include "Platform/UptimeClock.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace kestrava {

// Hands work from any number of threads to one consumer thread (a control
// session). Events come out one at a time in the order they were posted.
// Held by shared pointer: posting to a queue whose consumer has gone is harmless.
template <typename T>
class EventQueue {
public:
    // The longest one take() waits, whatever deadline it is given.
    static constexpr std::chrono::seconds longestWait{3600};

    EventQueue() = default;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Any thread.
    void post(T event) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(event));
        }
        signal_.notify_one();
    }

    // Consumer only: the oldest event, waiting until the deadline (at most an
    // hour ahead); nullopt when it passes. An event posted after a time-out
    // stays for the next take.
    std::optional<T> take(UptimeInstant deadline) { return takeFor(deadline - UptimeClock::now()); }

    std::optional<T> takeFor(Duration timeout) {
        if (timeout > longestWait) timeout = longestWait;
        std::unique_lock lock(mutex_);
        if (items_.empty() && timeout > Duration::zero())
            signal_.wait_for(lock, timeout, [this] { return !items_.empty(); });
        return popLocked();
    }

    // Consumer only: the oldest event without waiting.
    std::optional<T> tryTake() {
        std::lock_guard lock(mutex_);
        return popLocked();
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    std::optional<T> popLocked() {
        if (items_.empty()) return std::nullopt;
        std::optional<T> first(std::move(items_.front()));
        items_.pop_front();
        return first;
    }

    mutable std::mutex mutex_;
    std::condition_variable signal_;
    std::deque<T> items_;
};

}  // namespace kestrava
