#include "SpeedTest/Map/PathMapper/PathMapArrival.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kestrava {

bool PathMapArrival::enable(int fd) noexcept {
    const int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

PathMapArrival::Outcome PathMapArrival::receive(int fd, std::span<std::uint8_t> buffer, bool wait,
                                                UptimeInstant earliest, Datagram& out) noexcept {
    for (;;) {
        sockaddr_in from{};
        iovec part{buffer.data(), buffer.size()};
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(timespec)) + 64];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &message, wait ? 0 : MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == ECONNREFUSED ? Outcome::refused : Outcome::nothing;
        }
        const UptimeInstant uptimeNow = UptimeClock::now();
        timespec realNow{};
        ::clock_gettime(CLOCK_REALTIME, &realNow);
        out.count = static_cast<std::size_t>(n);
        out.sender = IPv4Address(from.sin_addr);
        out.arrived.reset();
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS ||
                c->cmsg_len < CMSG_LEN(sizeof(timespec)))
                continue;
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            out.arrived = toUptime(stamp, realNow, uptimeNow, earliest);
        }
        return Outcome::received;
    }
}

UptimeInstant PathMapArrival::toUptime(timespec stamp, timespec realNow, UptimeInstant uptimeNow,
                                       UptimeInstant earliest) noexcept {
    // Whole seconds bounded first, so that no clock setting overflows the sum.
    constexpr std::int64_t longest = 1'000'000'000;
    const std::int64_t seconds =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(realNow.tv_sec) - stamp.tv_sec, -longest, longest);
    const std::int64_t age = seconds * 1'000'000'000 + (realNow.tv_nsec - stamp.tv_nsec);
    if (age <= 0) return std::max(uptimeNow, earliest);
    const Duration back(age);
    if (uptimeNow - earliest <= back) return std::min(earliest, uptimeNow);
    return uptimeNow - back;
}

}  // namespace kestrava
