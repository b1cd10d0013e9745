#include "Platform/GuardedFd.hpp"

#include <sys/socket.h>

namespace kestrava {

GuardedFd::GuardedFd(UniqueFd fd) noexcept : owner_(std::move(fd)), raw_(owner_.get()) {}

bool GuardedFd::enter() const noexcept {
    std::lock_guard lock(mutex_);
    if (closing_ || raw_ < 0) return false;
    ++inFlight_;
    return true;
}

void GuardedFd::leave() const noexcept {
    std::lock_guard lock(mutex_);
    if (--inFlight_ == 0) idle_.notify_all();
}

bool GuardedFd::isClosed() const noexcept {
    std::lock_guard lock(mutex_);
    return closing_;
}

bool GuardedFd::isShutdown() const noexcept {
    std::lock_guard lock(mutex_);
    return shutdown_;
}

void GuardedFd::shutdown() noexcept {
    std::lock_guard lock(mutex_);
    if (shutdown_ || closing_) return;
    shutdown_ = true;
    // Under the lock: close() cannot run between the check and the call.
    if (raw_ >= 0) (void)::shutdown(raw_, SHUT_RDWR);
}

void GuardedFd::close() noexcept {
    std::unique_lock lock(mutex_);
    if (closing_) {
        // A second closer also returns only once the number is gone.
        idle_.wait(lock, [this] { return inFlight_ == 0 && !owner_.valid(); });
        return;
    }
    if (!shutdown_ && raw_ >= 0) (void)::shutdown(raw_, SHUT_RDWR);
    shutdown_ = true;
    closing_ = true;
    idle_.wait(lock, [this] { return inFlight_ == 0; });
    owner_.reset();
    idle_.notify_all();
}

}  // namespace kestrava
