#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UniqueFd.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace kestrava::test {

// Answers probe discovery requests on one UDP address and port with a fixed
// announcement, with nothing listening on TCP: a probe behind a firewall
// that lets UDP through.
class UDPResponder {
public:
    UDPResponder(IPv4Address address, std::uint16_t port, std::string announcement)
        : announcement_("KVQA" + std::move(announcement)) {
        fd_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = address.socketAddress(port);
        bound_ = ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        thread_ = std::thread([this] { run(); });
    }
    ~UDPResponder() {
        stop_ = true;
        thread_.join();
    }
    bool bound() const { return bound_; }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_.get(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            std::uint8_t buffer[64];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n != 5 || std::memcmp(buffer, "KVQD\x01", 5) != 0) continue;
            (void)::sendto(fd_.get(), announcement_.data(), announcement_.size(), 0, reinterpret_cast<sockaddr*>(&from),
                           len);
        }
    }

    std::string announcement_;
    UniqueFd fd_;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kestrava::test
