#include "Platform/Epoll/UserEvent.hpp"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace kestrava {

UserEvent::UserEvent() {
    fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

bool UserEvent::trigger() noexcept {
    const std::uint64_t one = 1;
    for (;;) {
        if (::write(fd_.get(), &one, sizeof one) == static_cast<ssize_t>(sizeof one)) return true;
        // EAGAIN means the counter is already at its top: the loop is woken anyway.
        if (errno == EAGAIN) return true;
        if (errno != EINTR) return false;
    }
}

void UserEvent::drain() noexcept {
    std::uint64_t value = 0;
    while (::read(fd_.get(), &value, sizeof value) < 0 && errno == EINTR) {}
}

}  // namespace kestrava
