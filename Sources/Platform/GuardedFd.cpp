#include "Platform/GuardedFd.hpp"

#include <sys/socket.h>

namespace kestrava {

void GuardedFd::shutdown() noexcept {
    if (shutdown_.exchange(true)) return;
    // Inside the gate: a close cannot take the number from under it.
    (void)use([](int fd) { return ::shutdown(fd, SHUT_RDWR); }, -1);
}

void GuardedFd::close() noexcept {
    std::call_once(closed_, [this] {
        shutdown();
        calls_.retire();
        owner_.reset();
    });
}

}  // namespace kestrava
