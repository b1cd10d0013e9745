#pragma once
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <type_traits>
#include <utility>

#include "Platform/UniqueFd.hpp"

namespace kestrava {

// A socket that several threads call on and one of them closes. Every call
// runs inside use(); close() refuses new calls, shuts the socket down (which
// wakes a call blocked in it) and closes only once the calls already inside
// have left. The number is never closed under a call, so a late sender's
// bytes cannot reach another socket that was handed the same number.
class GuardedFd {
public:
    explicit GuardedFd(UniqueFd fd) noexcept;
    ~GuardedFd() { close(); }
    GuardedFd(const GuardedFd&) = delete;
    GuardedFd& operator=(const GuardedFd&) = delete;

    // call(fd) while the descriptor is open; otherwise closedResult, with
    // errno EBADF. call must not close this descriptor.
    template <typename Call, typename Result = std::invoke_result_t<Call, int>>
    Result use(Call&& call, Result closedResult) const {
        if (!enter()) {
            errno = EBADF;
            return closedResult;
        }
        // Leaves on every way out, keeping the call's errno for the caller.
        struct Leave {
            const GuardedFd& owner;
            ~Leave() {
                const int error = errno;
                owner.leave();
                errno = error;
            }
        } leave{*this};
        return std::forward<Call>(call)(raw_);
    }

    // The number itself, for options set before other threads call on it.
    int raw() const noexcept { return raw_; }
    bool isClosed() const noexcept;
    bool isShutdown() const noexcept;

    // Both directions, once, never after close.
    void shutdown() noexcept;
    // Idempotent; waits for the calls in flight (after the shutdown, a
    // blocked receive or send returns at once).
    void close() noexcept;

private:
    bool enter() const noexcept;
    void leave() const noexcept;

    mutable std::mutex mutex_;
    mutable std::condition_variable idle_;
    mutable int inFlight_ = 0;
    bool closing_ = false;
    bool shutdown_ = false;
    UniqueFd owner_;
    int raw_;
};

}  // namespace kestrava
