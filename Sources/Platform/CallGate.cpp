#include "Platform/CallGate.hpp"

#include <chrono>
#include <thread>

namespace kestrava {

CallGate::Pass::~Pass() {
    if (gate_) gate_->inside_.fetch_sub(1);
}

CallGate::Pass CallGate::enter() const noexcept {
    // Counted before the flag is read: a retire that has not seen this call
    // yet is seen by it (both sequentially consistent).
    inside_.fetch_add(1);
    if (retired_.load()) {
        inside_.fetch_sub(1);
        return Pass(nullptr);
    }
    return Pass(this);
}

bool CallGate::retire(Duration wait) noexcept {
    retired_.store(true);
    const UptimeInstant deadline = UptimeClock::now() + wait;
    // Only a stop waits here, for calls the shutdown has already woken.
    while (inside_.load() != 0) {
        if (UptimeClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void CallGate::retire() noexcept {
    retired_.store(true);
    while (inside_.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace kestrava
