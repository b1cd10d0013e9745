#include "ProbeServer/Engine/Sockets/UDPEndpoint.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/socket.h>

#include "LanCore/Sockets/SocketSupport.hpp"

namespace kestrava {

UDPEndpoint::UDPEndpoint(int fd) noexcept : fd_(fd) {
    const int on = 1;
    (void)::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    (void)::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

std::int64_t UDPEndpoint::wallClockNs() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::optional<ReceivedDatagram> UDPEndpoint::receive(std::span<std::uint8_t> data,
                                                     std::span<std::uint8_t> control) const noexcept {
    sockaddr_in from{};
    iovec vector{data.data(), data.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control.empty() ? nullptr : control.data();
    message.msg_controllen = control.size();
    const ssize_t n = ::recvmsg(fd_, &message, 0);
    if (n < 0) return std::nullopt;
    const std::uint64_t uptime = SocketSupport::now();
    const std::int64_t wall = wallClockNs();

    ReceivedDatagram datagram;
    datagram.length = static_cast<std::size_t>(n);
    datagram.from = from;
    datagram.receivedNs = uptime;
    const std::size_t returned = std::min<std::size_t>(control.size(), message.msg_controllen);
    applyControl(datagram, control.first(returned), uptime, wall);
    return datagram;
}

void UDPEndpoint::applyControl(ReceivedDatagram& datagram, std::span<const std::uint8_t> control,
                               std::uint64_t uptimeNowNs, std::int64_t wallNowNs) noexcept {
    const std::size_t header = CMSG_LEN(0);
    std::size_t offset = 0;
    while (control.size() - offset >= header) {
        cmsghdr cm{};
        std::memcpy(&cm, control.data() + offset, sizeof cm);
        if (cm.cmsg_len < header || cm.cmsg_len > control.size() - offset) break;
        const std::uint8_t* body = control.data() + offset + header;
        const std::size_t bodyLength = cm.cmsg_len - header;
        if (cm.cmsg_level == IPPROTO_IP && cm.cmsg_type == IP_PKTINFO && bodyLength >= sizeof(in_pktinfo)) {
            in_pktinfo info{};
            std::memcpy(&info, body, sizeof info);
            datagram.interfaceIndex = static_cast<std::uint32_t>(info.ipi_ifindex);
            datagram.destination = IPv4Address(info.ipi_addr);
        } else if (cm.cmsg_level == SOL_SOCKET && cm.cmsg_type == SCM_TIMESTAMPNS && bodyLength >= sizeof(timespec)) {
            timespec ts{};
            std::memcpy(&ts, body, sizeof ts);
            const std::int64_t stamp = static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
            if (stamp != 0) {
                // How long before the receive returned the packet arrived; a
                // stamp after the reading (a wall clock set back) counts as 0.
                const std::int64_t age = wallNowNs > stamp ? wallNowNs - stamp : 0;
                if (static_cast<std::uint64_t>(age) <= uptimeNowNs)
                    datagram.receivedNs = uptimeNowNs - static_cast<std::uint64_t>(age);
            }
        }
        const std::size_t step = CMSG_ALIGN(cm.cmsg_len);
        if (step == 0 || step > control.size() - offset) break;
        offset += step;
    }
}

std::int32_t UDPEndpoint::send(std::span<const std::uint8_t> bytes, const sockaddr_in& to,
                               ReplyRoute route) const noexcept {
    sockaddr_in destination = to;
    iovec vector{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (!(route == ReplyRoute::automatic)) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* cm = CMSG_FIRSTHDR(&message);
        cm->cmsg_level = IPPROTO_IP;
        cm->cmsg_type = IP_PKTINFO;
        cm->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(route.interfaceIndex);
        info.ipi_spec_dst = route.source.inAddr();
        std::memcpy(CMSG_DATA(cm), &info, sizeof info);
    }
    const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
    return n < 0 ? errno : 0;
}

}  // namespace kestrava
