#include "Platform/UniqueFd.hpp"

#include <cerrno>
#include <unistd.h>

namespace kestrava {

void UniqueFd::reset(int fd) noexcept {
    int old = fd_;
    fd_ = fd < 0 ? -1 : fd;
    // Never retried on EINTR: on Linux the descriptor is gone either way, and a
    // retry could close one another thread has just been given.
    if (old >= 0 && old != fd_) ::close(old);
}

int UniqueFd::close() noexcept {
    int old = release();
    if (old < 0) return 0;
    return ::close(old) == 0 ? 0 : errno;
}

}  // namespace kestrava
