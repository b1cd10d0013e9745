#include "Platform/Net/NetlinkSocket.hpp"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrava {

namespace {
constexpr int answerTimeoutMs = 2000;
constexpr int dumpAttempts = 3;
}  // namespace

std::optional<NetlinkSocket> NetlinkSocket::open(std::uint32_t groups) {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd) return std::nullopt;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return std::nullopt;
    // Big dumps (many routes or neighbours) arrive in bursts.
    const int size = 1 << 20;
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return NetlinkSocket(std::move(fd));
}

NetlinkSocket::NetlinkSocket(NetlinkSocket&& other) noexcept : fd_(std::move(other.fd_)), sequence_(other.sequence_) {}

NetlinkSocket& NetlinkSocket::operator=(NetlinkSocket&& other) noexcept {
    if (this != &other) {
        fd_ = std::move(other.fd_);
        sequence_ = other.sequence_;
    }
    return *this;
}

std::optional<std::vector<std::uint8_t>> NetlinkSocket::dump(std::uint16_t type, std::uint8_t family,
                                                             std::size_t headerSize) {
    for (int attempt = 0; attempt < dumpAttempts; ++attempt) {
        std::vector<std::uint8_t> out;
        switch (dumpOnce(type, family, headerSize, out)) {
        case DumpResult::complete: return out;
        case DumpResult::failed: return std::nullopt;
        case DumpResult::interrupted: break;
        }
    }
    return std::nullopt;
}

NetlinkSocket::DumpResult NetlinkSocket::dumpOnce(std::uint16_t type, std::uint8_t family, std::size_t headerSize,
                                                  std::vector<std::uint8_t>& out) {
    const std::uint32_t seq = ++sequence_;
    std::vector<std::uint8_t> request(NLMSG_LENGTH(headerSize), 0);
    auto* header = reinterpret_cast<nlmsghdr*>(request.data());
    header->nlmsg_len = static_cast<std::uint32_t>(request.size());
    header->nlmsg_type = type;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = seq;
    if (headerSize > 0) request[NLMSG_HDRLEN] = family;  // every family header begins with it

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_.get(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return DumpResult::failed;

    std::vector<std::uint8_t> buffer(64 * 1024);
    bool interrupted = false;
    for (;;) {
        pollfd p{fd_.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, answerTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return DumpResult::failed;
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR) continue;
            return DumpResult::failed;
        }
        if (from.nl_pid != 0) continue;  // only the kernel answers dumps
        std::size_t offset = 0;
        const auto total = static_cast<std::size_t>(n);
        while (total - offset >= sizeof(nlmsghdr)) {
            nlmsghdr h;
            std::memcpy(&h, buffer.data() + offset, sizeof h);
            if (h.nlmsg_len < sizeof(nlmsghdr) || h.nlmsg_len > total - offset) break;
            if (h.nlmsg_seq == seq) {
                if (h.nlmsg_flags & NLM_F_DUMP_INTR) interrupted = true;
                if (h.nlmsg_type == NLMSG_DONE) return interrupted ? DumpResult::interrupted : DumpResult::complete;
                if (h.nlmsg_type == NLMSG_ERROR) return DumpResult::failed;
                if (h.nlmsg_type >= NLMSG_MIN_TYPE)
                    out.insert(out.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset),
                               buffer.begin() + static_cast<std::ptrdiff_t>(offset + NLMSG_ALIGN(h.nlmsg_len) <= total
                                                                                ? offset + NLMSG_ALIGN(h.nlmsg_len)
                                                                                : offset + h.nlmsg_len));
            }
            offset += NLMSG_ALIGN(h.nlmsg_len);
        }
    }
}

std::optional<std::vector<std::uint8_t>> NetlinkSocket::request(std::uint16_t type, std::uint8_t family,
                                                                std::size_t headerSize) {
    auto socket = open();
    if (!socket) return std::nullopt;
    return socket->dump(type, family, headerSize);
}

}  // namespace kestrava
