#pragma once
// Sockets bound on 127.0.0.1 by hand: peers a test plays itself, and the
// tests of which ports a server takes, keeps and gives back.
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrava::testing {

// A socket of `type` bound to 127.0.0.1:port (a TCP one listening), or -1.
inline int boundSocket(int type, std::uint16_t port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    if (type == SOCK_STREAM) ::listen(fd, 8);
    return fd;
}

inline std::uint16_t localPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A UDP socket on a port whose TCP side is free too (other tests leave TCP
// ports behind), or -1 after 50 tries.
inline int udpSocketWithTCPFree() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int udp = boundSocket(SOCK_DGRAM, 0);
        if (udp < 0) continue;
        const int tcp = boundSocket(SOCK_STREAM, localPort(udp));
        if (tcp >= 0) {
            ::close(tcp);
            return udp;
        }
        ::close(udp);
    }
    return -1;
}

}  // namespace kestrava::testing
