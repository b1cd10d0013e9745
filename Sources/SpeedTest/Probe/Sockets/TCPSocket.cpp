#include "SpeedTest/Probe/Sockets/TCPSocket.hpp"

#include "Platform/SocketCalls.hpp"
#include "Platform/SystemErrorText.hpp"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LanCore/Sockets/SocketError.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava {

namespace {

UptimeInstant deadlineAfter(double timeout) {
    return UptimeClock::now() + waitFromSeconds(timeout > 0.05 ? timeout : 0.05);  // NaN too
}

}  // namespace

TCPSocket::TCPSocket(UniqueFd fd, std::string peer) noexcept : fd_(std::move(fd)), peer_(std::move(peer)) {}

ssize_t TCPSocket::receive(void* buffer, std::size_t size, int flags) const noexcept {
    return use([&](int fd) { return ::recv(fd, buffer, size, flags); }, ssize_t{-1});
}

void TCPSocket::shutdown() noexcept { fd_.shutdown(); }

void TCPSocket::close() noexcept { fd_.close(); }

std::shared_ptr<TCPSocket> TCPSocket::connect(IPv4Address address, std::uint16_t port,
                                              std::optional<std::uint32_t> interfaceIndex, double timeout,
                                              const std::shared_ptr<StopFlag>& stop) {
    std::string peer = address.description() + ":" + std::to_string(port);
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!fd) throw ProbeFailure::socket("Não foi possível criar o socket TCP (" + std::to_string(errno) + ").");
    auto socket = std::make_shared<TCPSocket>(std::move(fd), peer);
    const int s = socket->fd();

    // Linux has no per-socket no-SIGPIPE option: every send of the client
    // passes MSG_NOSIGNAL instead.
    if (interfaceIndex && *interfaceIndex != 0) {
        try {
            SocketSupport::bind(s, *interfaceIndex);
        } catch (const SocketError& e) {
            throw ProbeFailure::interface(e.description());
        }
    }

    setSocketNonBlocking(s, true);
    const sockaddr_in target = address.socketAddress(port);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        setSocketNonBlocking(s, false);
        return socket;
    }
    if (errno != EINPROGRESS) throw ProbeFailure::connect(errno, peer);

    const UptimeInstant deadline = deadlineAfter(timeout);
    for (;;) {
        if (stop && stop->isSet()) throw ProbeCancelled();
        if (UptimeClock::now() >= deadline) throw ProbeFailure::timeout(peer);
        pollfd p{s, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw ProbeFailure::socket(std::string("poll: ") + systemErrorText(errno));
        }
        if (ready == 0) continue;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) throw ProbeFailure::connect(error, peer);
        setSocketNonBlocking(s, false);
        return socket;
    }
}

void writeAll(TCPSocket& socket, std::span<const std::uint8_t> bytes) {
    const int error = socket.use([&](int fd) { return sendEverything(fd, bytes.data(), bytes.size()); }, int{EBADF});
    if (error == 0) return;
    if (error == EBADF) throw ProbeFailure::closed();
    if (error == EAGAIN) throw socket.isShutdown() ? ProbeFailure::closed() : ProbeFailure::stalled(5);
    throw ProbeFailure::transfer(error);
}

}  // namespace kestrava
