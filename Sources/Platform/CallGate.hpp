#pragma once
#include <atomic>
#include <cstdint>

#include "Platform/UptimeClock.hpp"

namespace kestrava {

// Counts the threads inside system calls on one shared descriptor, so that
// its owner closes it only once none is: closing a number under a running
// call lets the next socket opened take it, and the call's bytes go there.
// The owner shuts the socket down first (which ends the calls inside), then
// retires the gate: later calls are refused, and the close waits for the ones
// already in.
class CallGate {
public:
    // One call's right to use the descriptor, held across the call.
    class Pass {
    public:
        Pass(Pass&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        Pass& operator=(Pass&&) = delete;
        ~Pass();
        // False when the gate was retired: the call must not be made.
        explicit operator bool() const noexcept { return gate_ != nullptr; }

    private:
        friend class CallGate;
        explicit Pass(const CallGate* gate) noexcept : gate_(gate) {}
        const CallGate* gate_;
    };

    CallGate() = default;
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    Pass enter() const noexcept;
    // Refuses every later call and waits at most `wait` for the calls inside
    // to end. True when none is left: the descriptor may be closed.
    bool retire(Duration wait) noexcept;
    // The same, for as long as the calls inside take.
    void retire() noexcept;
    bool retired() const noexcept { return retired_.load(); }

private:
    mutable std::atomic<std::int64_t> inside_{0};
    std::atomic<bool> retired_{false};
};

}  // namespace kestrava
