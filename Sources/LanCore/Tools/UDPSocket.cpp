#include "LanCore/Tools/UDPSocket.hpp"

#include "LanCore/Sockets/SocketError.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/ThreadName.hpp"
#include "Platform/UniqueFd.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kestrava {

UDPSocket::UDPSocket(const Options& options) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket) {
        const int code = errno;
        throw SocketError("socket UDP", code);
    }
    const int fd = socket.get();
    if (options.interfaceIndex) SocketSupport::bind(fd, *options.interfaceIndex);
    if (options.broadcast) SocketSupport::setOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
    if (options.reuseAddress) {
        SocketSupport::setOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
        SocketSupport::setOption(fd, SOL_SOCKET, SO_REUSEPORT, 1);
    }
    const unsigned char ttl = options.multicastTTL;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    if (options.localAddress) {
        const in_addr interface = options.localAddress->inAddr();
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
    }
    if (options.localAddress || options.localPort != 0) {
        const sockaddr_in local = options.localAddress.value_or(IPv4Address::any).socketAddress(options.localPort);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            const int code = errno;
            throw SocketError("bind UDP", code);
        }
    }
    SocketSupport::setNonBlocking(fd);
    wakeFd_ = UniqueFd(SocketSupport::makeWakeEvent());
    fd_ = std::move(socket);
    reader_ = std::jthread([this](std::stop_token stop) {
        setCurrentThreadName("kestrava.udp");
        run(stop);
    });
}

UDPSocket::UDPSocket() : UDPSocket(Options()) {}

UDPSocket::~UDPSocket() { close(); }

std::uint16_t UDPSocket::localPort() const {
    std::shared_lock lock(fdMutex_);
    if (!fd_) return 0;
    sockaddr_in name{};
    socklen_t length = sizeof name;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&name), &length) != 0) return 0;
    return ntohs(name.sin_port);
}

void UDPSocket::send(std::span<const std::uint8_t> payload, IPv4Address to, std::uint16_t port) {
    std::shared_lock lock(fdMutex_);
    if (!fd_) throw SocketError("sendto UDP", EBADF);
    const sockaddr_in address = to.socketAddress(port);
    if (::sendto(fd_.get(), payload.data(), payload.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                 sizeof address) < 0) {
        const int code = errno;
        throw SocketError("sendto UDP", code);
    }
}

void UDPSocket::joinMulticast(IPv4Address group, IPv4Address interfaceAddress) {
    std::shared_lock lock(fdMutex_);
    if (!fd_) return;
    ip_mreq request{};
    request.imr_multiaddr = group.inAddr();
    request.imr_interface = interfaceAddress.inAddr();
    ::setsockopt(fd_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
}

void UDPSocket::run(std::stop_token stop) {
    std::vector<std::uint8_t> buffer(maxDatagramSize);
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;  // woken to stop
        if (fds[0].revents & (POLLIN | POLLERR)) drain(buffer);
    }
}

void UDPSocket::drain(std::vector<std::uint8_t>& buffer) {
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // An error or an empty datagram ends this round; whatever is left
        // behind it wakes the next one.
        const ssize_t got = ::recvfrom(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) return;
        Datagram d;
        d.receivedAt = UptimeClock::now();
        d.data.assign(buffer.begin(), buffer.begin() + got);
        d.from = IPv4Address(from.sin_addr);
        d.port = ntohs(from.sin_port);
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.size() >= bufferedDatagrams) queue_.pop_front();
            queue_.push_back(std::move(d));
        }
        queueChanged_.notify_all();
    }
}

std::optional<UDPSocket::Datagram> UDPSocket::next(std::stop_token stop) { return next(UptimeInstant::max(), stop); }

std::optional<UDPSocket::Datagram> UDPSocket::next(UptimeInstant deadline, std::stop_token stop) {
    std::unique_lock lock(queueMutex_);
    auto ready = [&] { return !queue_.empty() || ended_; };
    if (deadline == UptimeInstant::max())
        queueChanged_.wait(lock, stop, ready);
    else
        queueChanged_.wait_until(lock, stop, deadline, ready);
    if (queue_.empty()) return std::nullopt;
    Datagram d = std::move(queue_.front());
    queue_.pop_front();
    return d;
}

std::vector<UDPSocket::Datagram> UDPSocket::collect(std::chrono::nanoseconds duration,
                                                    const std::function<bool(const Datagram&)>& stopWhen,
                                                    std::stop_token stop) {
    const UptimeInstant start = UptimeClock::now();
    // Saturates instead of overflowing for "as long as it takes"; the wait
    // carries a deadline over to the condition's own clock, so one within an
    // hour of the end of time counts as none too.
    const UptimeInstant deadline =
        duration >= UptimeInstant::max() - start - std::chrono::hours(1) ? UptimeInstant::max() : start + duration;
    std::vector<Datagram> result;
    while (auto d = next(deadline, stop)) {
        result.push_back(std::move(*d));
        if (stopWhen && stopWhen(result.back())) break;
        if (UptimeClock::now() >= deadline) break;
    }
    close();
    return result;
}

void UDPSocket::close() {
    if (closed_.exchange(true)) return;
    SocketSupport::wake(wakeFd_.get());
    reader_.request_stop();
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
    {
        std::unique_lock lock(fdMutex_);
        fd_.reset();
        wakeFd_.reset();
    }
    {
        std::lock_guard lock(queueMutex_);
        ended_ = true;
    }
    queueChanged_.notify_all();
}

}  // namespace kestrava
