#include "Platform/Epoll/Epoll.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace kestrava {

Epoll::Epoll() {
    fd_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!fd_) throw std::system_error(errno, std::generic_category(), "epoll_create1");
}

namespace {
int control(int epfd, int op, int fd, std::uint32_t events, std::uint64_t data) noexcept {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = data;
    return ::epoll_ctl(epfd, op, fd, &ev) == 0 ? 0 : errno;
}
}  // namespace

int Epoll::add(int fd, std::uint32_t events, std::uint64_t data) noexcept {
    return control(fd_.get(), EPOLL_CTL_ADD, fd, events, data);
}

int Epoll::modify(int fd, std::uint32_t events, std::uint64_t data) noexcept {
    return control(fd_.get(), EPOLL_CTL_MOD, fd, events, data);
}

int Epoll::remove(int fd) noexcept {
    epoll_event ev{};
    return ::epoll_ctl(fd_.get(), EPOLL_CTL_DEL, fd, &ev) == 0 ? 0 : errno;
}

int Epoll::wait(std::span<epoll_event> events, Duration timeout) noexcept {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(timeout, Duration::zero())).count();
    const int timeoutMs = ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
    const int capacity = events.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
                             ? std::numeric_limits<int>::max()
                             : static_cast<int>(events.size());
    const int n = ::epoll_wait(fd_.get(), events.data(), capacity, timeoutMs);
    return n < 0 ? -errno : n;
}

}  // namespace kestrava
