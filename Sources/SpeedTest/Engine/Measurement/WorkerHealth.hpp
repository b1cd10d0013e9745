#pragma once
#include <exception>
#include <mutex>

namespace kestrava {

// The workers of one phase: how many run now, how many ever started, and the
// last failure one of them recorded (so a dying phase can say why).
class WorkerHealth {
public:
    WorkerHealth() = default;
    WorkerHealth(const WorkerHealth&) = delete;
    WorkerHealth& operator=(const WorkerHealth&) = delete;

    void enter();
    void leave();  // never below zero
    void record(std::exception_ptr failure);

    int alive() const;
    int started() const;
    std::exception_ptr lastError() const;

private:
    mutable std::mutex mutex_;
    int alive_ = 0;
    int started_ = 0;
    std::exception_ptr lastError_;
};

}  // namespace kestrava
