#include "ProbeServer/Engine/Sockets/BSDSocket.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "Platform/SocketCalls.hpp"

namespace kestrava {

void BSDSocket::setTimeout(int fd, int option, double seconds) noexcept { setSocketTimeout(fd, option, seconds); }

bool BSDSocket::sendAll(int fd, const void* data, std::size_t size) noexcept {
    return sendEverything(fd, data, size) == 0;
}

bool BSDSocket::sendAllBefore(int fd, const void* data, std::size_t size, UptimeInstant deadline) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        const UptimeInstant now = UptimeClock::now();
        if (now >= deadline) return false;
        // Rounded up, so that a wait never ends just before the deadline and spins.
        const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(leftMs, 1'000'000)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) return false;
    }
    return true;
}

void BSDSocket::setBlocking(int fd) noexcept { setSocketNonBlocking(fd, false); }

void BSDSocket::setAbortiveClose(int fd) noexcept {
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    (void)::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

void BSDSocket::setKeepalive(int fd, int idleSeconds, int intervalSeconds, int count) noexcept {
    setSocketOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setSocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, idleSeconds);
    setSocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, intervalSeconds);
    setSocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT, count);
}

}  // namespace kestrava
