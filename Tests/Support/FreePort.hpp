#pragma once
#include <cstdint>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrava::testing {

// A port free for TCP and UDP on every address at once, released again for a
// program the test starts. It is drawn below the kernel's ephemeral range, so
// the outgoing connections of tests running beside this one cannot take it
// before the program binds it.
inline std::uint16_t freePort() {
    std::random_device random;
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(pick(random)));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        const bool free = ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                          ::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(udp);
        ::close(tcp);
        if (free) return ntohs(address.sin_port);
    }
    return 0;
}

}  // namespace kestrava::testing
