#pragma once
// A call stuck inside the server's UDP socket past the stop's wait, as one
// the system holds would be, for the tests of what the stop keeps open.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LanCore/Address/IPv4Address.hpp"
#include "ProbeServer/Server/ServerCore.hpp"

namespace kestrava::testing {

// A port of 127.0.0.1 free for both transports right now (0 when none was
// found): a restart must come back to the same one.
inline std::uint16_t portFreeForBoth() {
    const auto bound = [](int type, std::uint16_t port) {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = IPv4Address(127, 0, 0, 1).socketAddress(port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int udp = bound(SOCK_DGRAM, 0);
        if (udp < 0) continue;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length);
        const std::uint16_t port = ntohs(address.sin_port);
        const int tcp = bound(SOCK_STREAM, port);
        ::close(udp);
        if (tcp >= 0) {
            ::close(tcp);
            return port;
        }
    }
    return 0;
}

// The UDP service of the server's first run holds one call inside the UDP
// socket until let go; later runs serve as usual.
struct StuckUDPCall {
    std::promise<void> inside;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> left;
    bool letGoOnce = false;

    // Lets go however the test ends: destroying the server joins the thread.
    struct Release {
        StuckUDPCall& call;
        ~Release() { call.letGo(); }
    };

    static std::function<void(ServerCore&)> service(const std::shared_ptr<StuckUDPCall>& stuck,
                                                    std::function<void(ServerCore&)> usual) {
        auto first = std::make_shared<std::atomic<bool>>(true);
        return [stuck, usual = std::move(usual), first](ServerCore& core) {
            if (!first->exchange(false)) {
                if (usual) usual(core);
                return;
            }
            {
                const CallGate::Pass pass = core.udp().enter();
                stuck->inside.set_value();
                stuck->released.wait();
            }
            stuck->left.set_value();
        };
    }
    bool waitInside() { return inside.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
    void letGo() {
        if (letGoOnce) return;
        letGoOnce = true;
        release.set_value();
    }
    // The call has left the socket (its thread may still be ending).
    bool waitLeft() { return left.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
};

}  // namespace kestrava::testing
