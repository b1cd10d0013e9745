#include "ProbeServer/Engine/Sockets/UDPEndpoint.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace kestrava {

UDPEndpoint::UDPEndpoint(int fd) noexcept : fd_(fd) {
    const int on = 1;
    (void)::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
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
    ssize_t n;
    {
        const CallGate::Pass pass = calls_.enter();
        if (!pass) return std::nullopt;
        n = ::recvmsg(fd_, &message, 0);
    }
    if (n < 0) return std::nullopt;
    ReceivedDatagram datagram;
    datagram.length = static_cast<std::size_t>(n);
    datagram.from = from;
    datagram.received = UptimeClock::now();
    const std::size_t returned = std::min<std::size_t>(control.size(), message.msg_controllen);
    applyControl(datagram, control.first(returned));
    return datagram;
}

void UDPEndpoint::applyControl(ReceivedDatagram& datagram, std::span<const std::uint8_t> control) noexcept {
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
    const CallGate::Pass pass = calls_.enter();
    if (!pass) return EBADF;
    const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
    return n < 0 ? errno : 0;
}

}  // namespace kestrava
