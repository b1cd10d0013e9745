#pragma once
#include "Platform/UniqueFd.hpp"
#include "Platform/UptimeClock.hpp"

#include <cstdint>
#include <span>
#include <sys/epoll.h>

namespace kestrava {

// One epoll instance, closed with the object. Registrations carry a 64-bit
// value of the caller's choosing that comes back with every event.
// Changes take effect at once (epoll has no batched change list); closing a
// descriptor removes its registration by itself.
class Epoll {
public:
    // Throws std::system_error when the kernel refuses an instance.
    Epoll();
    Epoll(const Epoll&) = delete;
    Epoll& operator=(const Epoll&) = delete;

    int descriptor() const noexcept { return fd_.get(); }

    // Each returns 0 or the errno of the failed call.
    int add(int fd, std::uint32_t events, std::uint64_t data) noexcept;
    int modify(int fd, std::uint32_t events, std::uint64_t data) noexcept;
    int remove(int fd) noexcept;

    // Waits at most timeout (rounded up to whole milliseconds so that a
    // deadline is never woken for too early and spun on). Returns the number
    // of events stored, or -errno (EINTR included).
    int wait(std::span<epoll_event> events, Duration timeout) noexcept;

private:
    UniqueFd fd_;
};

}  // namespace kestrava
