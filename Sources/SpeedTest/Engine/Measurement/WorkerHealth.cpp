#include "SpeedTest/Engine/Measurement/WorkerHealth.hpp"

namespace kestrava {

void WorkerHealth::enter() {
    std::lock_guard lock(mutex_);
    ++alive_;
    ++started_;
}

void WorkerHealth::leave() {
    std::lock_guard lock(mutex_);
    if (alive_ > 0) --alive_;
}

void WorkerHealth::record(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    lastError_ = std::move(failure);
}

int WorkerHealth::alive() const {
    std::lock_guard lock(mutex_);
    return alive_;
}

int WorkerHealth::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::exception_ptr WorkerHealth::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace kestrava
