#include "Platform/SocketCalls.hpp"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace kestrava {

void setSocketNonBlocking(int fd, bool nonBlocking) noexcept {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return;
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags) (void)::fcntl(fd, F_SETFL, wanted);
}

void setSocketOption(int fd, int level, int name, int value) noexcept {
    (void)::setsockopt(fd, level, name, &value, sizeof value);
}

void setSocketTimeout(int fd, int option, double seconds) noexcept {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (seconds > 1e9) seconds = 1e9;
    timeval tv{};
    const double whole = std::floor(seconds);
    tv.tv_sec = static_cast<time_t>(whole);
    tv.tv_usec = static_cast<suseconds_t>((seconds - whole) * 1'000'000.0);
    if (tv.tv_usec >= 1'000'000) tv.tv_usec = 999'999;
    (void)::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

int sendEverything(int fd, const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return EPIPE;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? EAGAIN : errno;
    }
    return 0;
}

}  // namespace kestrava
