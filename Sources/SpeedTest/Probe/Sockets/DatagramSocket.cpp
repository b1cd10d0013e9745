#include "SpeedTest/Probe/Sockets/DatagramSocket.hpp"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

#include "LanCore/Sockets/SocketError.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava {

DatagramSocket::DatagramSocket(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

std::shared_ptr<DatagramSocket> DatagramSocket::open(std::optional<std::uint32_t> interfaceIndex) {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!fd) throw ProbeFailure::socket("Não foi possível criar o socket UDP (" + std::to_string(errno) + ").");
    if (interfaceIndex && *interfaceIndex != 0) {
        try {
            SocketSupport::bind(fd.get(), *interfaceIndex);
        } catch (const SocketError& e) {
            throw ProbeFailure::interface(e.description());  // fd closes on the way out
        }
    }
    return std::make_shared<DatagramSocket>(std::move(fd));
}

int DatagramSocket::send(std::span<const std::uint8_t> bytes, IPv4Address address, std::uint16_t port) noexcept {
    const sockaddr_in to = address.socketAddress(port);
    return fd_.use(
        [&](int fd) {
            return ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                            sizeof to) < 0
                       ? errno
                       : 0;
        },
        int{EBADF});
}

ReceiveOutcome DatagramSocket::receive(std::span<std::uint8_t> buffer) noexcept {
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = fd_.use(
            [&](int fd) {
                return ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
            },
            ssize_t{-1});
        if (n == 0 && fd_.isShutdown()) return {ReceiveOutcome::Nothing{}};  // woken by the close
        if (n >= 0)
            return {ReceiveOutcome::Received{static_cast<std::size_t>(n), IPv4Address(from.sin_addr),
                                             ntohs(from.sin_port)}};
        if (errno == EINTR) continue;
        if (errno == ECONNREFUSED) return {ReceiveOutcome::Refused{}};
        return {ReceiveOutcome::Nothing{}};
    }
}

void DatagramSocket::close() noexcept { fd_.close(); }

}  // namespace kestrava
