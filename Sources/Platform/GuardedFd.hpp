#pragma once
#include <atomic>
#include <cerrno>
#include <mutex>
#include <type_traits>
#include <utility>

#include "Platform/CallGate.hpp"
#include "Platform/UniqueFd.hpp"

namespace kestrava {

// A socket that several threads call on and one of them closes. Every call
// runs inside use(); close() shuts the socket down (which wakes a call
// blocked in it), refuses new calls and closes only once the calls already
// inside have left. The number is never closed under a call, so a late
// sender's bytes cannot reach another socket that was handed the same number.
class GuardedFd {
public:
    explicit GuardedFd(UniqueFd fd) noexcept : owner_(std::move(fd)), raw_(owner_.get()) {}
    ~GuardedFd() { close(); }
    GuardedFd(const GuardedFd&) = delete;
    GuardedFd& operator=(const GuardedFd&) = delete;

    // call(fd) while the descriptor is open; otherwise closedResult, with
    // errno EBADF. call must not close this descriptor.
    template <typename Call, typename Result = std::invoke_result_t<Call, int>>
    Result use(Call&& call, Result closedResult) const {
        // Leaving the gate touches no errno: the call's stays the caller's.
        if (raw_ >= 0)
            if (const CallGate::Pass pass = calls_.enter()) return std::forward<Call>(call)(raw_);
        errno = EBADF;
        return closedResult;
    }

    // The number itself, for options set before other threads call on it.
    int raw() const noexcept { return raw_; }
    bool isClosed() const noexcept { return calls_.retired(); }
    bool isShutdown() const noexcept { return shutdown_.load(); }

    // Both directions, once, never after close.
    void shutdown() noexcept;
    // Once; a second caller returns when the first is done. Waits for the
    // calls in flight, which the shutdown has woken.
    void close() noexcept;

private:
    CallGate calls_;
    std::atomic<bool> shutdown_{false};
    std::once_flag closed_;
    UniqueFd owner_;
    int raw_;
};

}  // namespace kestrava
