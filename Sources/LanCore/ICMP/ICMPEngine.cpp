#include "LanCore/ICMP/ICMPEngine.hpp"

#include "LanCore/Sockets/SocketError.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/ThreadName.hpp"
#include "Platform/UptimeClock.hpp"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace kestrava {

namespace {

constexpr std::uint8_t typeEchoReply = 0;
constexpr std::uint8_t typeUnreachable = 3;
constexpr std::uint8_t typeEchoRequest = 8;
constexpr std::uint8_t typeTimeExceeded = 11;
// Largest ICMP payload an IPv4 datagram can carry (65,535 − 20 − 8).
constexpr int maxPayload = 65535 - 20 - 8;
// Far beyond any sensible time-out, small enough to keep deadlines in range.
constexpr double maxTimeoutSeconds = 1e7;
constexpr const char* closedMessage = "Motor ICMP encerrado";

std::uint16_t readBE16(std::span<const std::uint8_t> p, std::size_t at) {
    return static_cast<std::uint16_t>((p[at] << 8) | p[at + 1]);
}

std::uint16_t randomIdentifier() {
    thread_local std::mt19937 rng{std::random_device{}()};
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(1, 65535)(rng));
}

// Binds the socket's local port, which the kernel uses as the echo identifier.
// A random free one first, as the identifier should be; else the kernel's choice.
std::uint16_t bindIdentifier(int fd) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    bool bound = false;
    for (int attempt = 0; attempt < 16 && !bound; ++attempt) {
        local.sin_port = htons(randomIdentifier());
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    if (!bound) {
        local.sin_port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            const int code = errno;
            throw SocketError("bind ICMP", code);
        }
    }
    sockaddr_in name{};
    socklen_t length = sizeof name;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&name), &length) != 0) {
        const int code = errno;
        throw SocketError("getsockname ICMP", code);
    }
    return ntohs(name.sin_port);
}

}  // namespace

ICMPEngine::ICMPEngine(std::optional<std::uint32_t> interfaceIndex) : interfaceIndex_(interfaceIndex) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!socket) {
        const int code = errno;
        // Where the system keeps ping sockets from this user, a process that
        // may open a raw ICMP socket still pings; else the first refusal counts.
        socket = UniqueFd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
        if (!socket) throw SocketError("socket ICMP", code);
        raw_ = true;
    }
    const int fd = socket.get();
    if (interfaceIndex) {
        // A raw socket takes an index that names no interface and then reaches
        // nobody: refuse it as the binding's failure.
        char name[IF_NAMESIZE];
        if (raw_ && ::if_indextoname(*interfaceIndex, name) == nullptr) throw SocketError("IP_BOUND_IF", ENODEV);
        SocketSupport::bind(fd, *interfaceIndex);
    }
    SocketSupport::setNonBlocking(fd);
    SocketSupport::setOption(fd, SOL_SOCKET, SO_RCVBUF, 1'048'576);
    // Router errors arrive on the error queue (on a raw socket, as packets of
    // their own), and the reply's TTL as ancillary data.
    if (!raw_) SocketSupport::setOption(fd, IPPROTO_IP, IP_RECVERR, 1);
    SocketSupport::setOption(fd, IPPROTO_IP, IP_RECVTTL, 1);
    // Linux refuses a ping to 255.255.255.255 without it.
    SocketSupport::setOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
    // A raw socket sends the identifier as written and sees every echo reply
    // of the host: replies are told apart by it.
    identifier_ = raw_ ? randomIdentifier() : bindIdentifier(fd);
    wakeFd_ = UniqueFd(SocketSupport::makeWakeEvent());
    fd_ = std::move(socket);
    thread_ = std::jthread([this](std::stop_token stop) {
        setCurrentThreadName("kestrava.icmp");
        run(stop);
    });
}

ICMPEngine::~ICMPEngine() { close(); }

ICMPOutcome ICMPEngine::ping(IPv4Address target, double timeoutSeconds, std::optional<std::uint8_t> ttl,
                             int payloadSize, std::stop_token stop) {
    if (payloadSize > maxPayload) return ICMPOutcome::failed(EMSGSIZE, SocketError::describe("sendto", EMSGSIZE));
    const Duration timeout = durationFromSeconds(std::min(timeoutSeconds, maxTimeoutSeconds));

    std::future<ICMPOutcome> future;
    std::uint16_t sequence = 0;
    std::uint64_t token = 0;
    {
        std::lock_guard lock(mutex_);
        if (isClosed_) return ICMPOutcome::failed(EBADF, closedMessage);

        // After 65,536 pings a number can come round while its first holder
        // still waits: skip the numbers in use.
        int tries = 0;
        do {
            sequence = ++sequence_;
        } while (pending_.contains(sequence) && ++tries < 65536);
        if (pending_.contains(sequence)) return ICMPOutcome::failed(EAGAIN, SocketError::describe("sendto", EAGAIN));

        const int wantedTTL = ttl ? int{*ttl} : defaultTTL;
        if (wantedTTL != currentTTL_) {
            SocketSupport::setOption(fd_.get(), IPPROTO_IP, IP_TTL, wantedTTL);
            currentTTL_ = wantedTTL;
        }

        const auto message = makeEchoRequest(identifier_, sequence, payloadSize);
        const sockaddr_in to = target.socketAddress(0);
        // The kernel hands the copy it keeps of an earlier request's ICMP
        // error (a hop's time exceeded, say) to the next send, which then
        // sends nothing: the error itself waits in the error queue for the
        // receiving thread, so the copy is cleared first. One can still
        // arrive between the two calls while many requests are in flight;
        // a refusal of this request itself comes back the same every time.
        auto send = [&] {
            int pendingError = 0;
            socklen_t size = sizeof pendingError;
            ::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &pendingError, &size);
            return ::sendto(fd_.get(), message.data(), message.size(), MSG_DONTWAIT,
                            reinterpret_cast<const sockaddr*>(&to), sizeof to);
        };
        UptimeInstant sentAt{};
        ssize_t sent = -1;
        int code = 0;
        for (int attempt = 0; attempt < 4; ++attempt) {
            sentAt = UptimeClock::now();
            sent = send();
            code = errno;
            if (sent >= 0 || code == EAGAIN || code == EWOULDBLOCK) break;
        }
        if (sent < 0) {
            if (code == EHOSTDOWN) return ICMPOutcome::timeout();
            return ICMPOutcome::failed(code, SocketError::describe("sendto", code));
        }

        token = nextToken_++;
        const UptimeInstant deadline = sentAt + timeout;
        Pending entry{token, target, sentAt, deadline, {}};
        future = entry.promise.get_future();
        pending_.emplace(sequence, std::move(entry));
        deadlines_.emplace(deadline, sequence);
        wake();  // under the lock: close() cannot have released the descriptor yet
    }

    // Registered after the request, so a stop that came before the call
    // still finds the entry and ends the wait at once.
    std::stop_callback onStop(stop, [this, sequence, token] { finish(sequence, token, ICMPOutcome::timeout()); });
    return future.get();
}

void ICMPEngine::close() {
    std::lock_guard closing(closeMutex_);
    std::unordered_map<std::uint16_t, Pending> taken;
    {
        std::lock_guard lock(mutex_);
        if (isClosed_) return;
        isClosed_ = true;
        taken.swap(pending_);
        deadlines_.clear();
    }
    for (auto& [sequence, entry] : taken) entry.promise.set_value(ICMPOutcome::timeout());
    thread_.request_stop();
    wake();
    if (thread_.joinable()) thread_.join();
    fd_.reset();
    wakeFd_.reset();
}

void ICMPEngine::wake() noexcept { SocketSupport::wake(wakeFd_.get()); }

void ICMPEngine::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        timespec wait{};
        bool bounded = false;
        {
            std::lock_guard lock(mutex_);
            if (!deadlines_.empty()) {
                const UptimeInstant now = UptimeClock::now();
                const UptimeInstant deadline = deadlines_.begin()->first;
                wait = timespecOf(deadline - now);
                bounded = true;
            }
        }
        pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
        const int ready = ::ppoll(fds, 2, bounded ? &wait : nullptr, nullptr);
        if (ready < 0 && errno != EINTR) {
            // Nothing sensible is left to wait on; keep the deadlines running.
            timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
        if (ready > 0) {
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] auto got = ::read(wakeFd_.get(), &count, sizeof count);
            }
            if (fds[0].revents & (POLLIN | POLLERR)) drain();
        }
        expire(UptimeClock::now());
    }
}

void ICMPEngine::drain() {
    std::uint8_t buffer[receiveBufferSize] = {};
    drainErrors(buffer);
    // Bounded so that a flood cannot hold off the time-outs; poll comes back
    // at once for whatever is left.
    for (int round = 0; round < 1024; ++round) {
        sockaddr_in from{};
        iovec io{buffer, sizeof buffer};
        alignas(cmsghdr) std::uint8_t control[128];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd_.get(), &message, MSG_DONTWAIT);
        if (got < 0) {
            const int code = errno;
            if (code == EAGAIN || code == EWOULDBLOCK) break;
            if (code == EINTR) continue;
            // A reported ICMP error: its details wait on the error queue.
            drainErrors(buffer);
            continue;
        }
        if (got == 0) break;
        const UptimeInstant now = UptimeClock::now();
        const auto length = std::min<std::size_t>(static_cast<std::size_t>(got), sizeof buffer);
        auto parsed = parse(std::span<const std::uint8_t>(buffer, length), identifier_);
        if (!parsed) continue;
        std::uint8_t ttl = parsed->ttl;
        if (ttl == 0) {
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
                    int value = 0;
                    std::memcpy(&value, CMSG_DATA(c), sizeof value);
                    ttl = static_cast<std::uint8_t>(value);
                }
            }
        }
        const IPv4Address source(from.sin_addr);
        std::lock_guard lock(mutex_);
        auto it = pending_.find(parsed->sequence);
        if (it == pending_.end()) continue;
        const double rtt = millisecondsOf(now - it->second.sentAt);
        switch (parsed->kind) {
        case ParsedPacket::Kind::unreachable:
            finishLocked(it, ICMPOutcome::unreachable(source, rtt, parsed->code));
            break;
        case ParsedPacket::Kind::timeExceeded: finishLocked(it, ICMPOutcome::timeExceeded(source, rtt)); break;
        case ParsedPacket::Kind::echoReply:
            // Only the target's own answer counts, unless the ping went to everyone.
            if (source == it->second.target || it->second.target == IPv4Address::broadcast)
                finishLocked(it, ICMPOutcome::reply(source, rtt, ttl));
            break;
        }
    }
}

void ICMPEngine::drainErrors(std::uint8_t* buffer) {
    for (int round = 0; round < 1024; ++round) {
        sockaddr_in destination{};
        iovec io{buffer, receiveBufferSize};
        alignas(cmsghdr) std::uint8_t control[256];
        msghdr message{};
        message.msg_name = &destination;
        message.msg_namelen = sizeof destination;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd_.get(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (got < 0) break;
        const UptimeInstant now = UptimeClock::now();
        const auto length = std::min<std::size_t>(static_cast<std::size_t>(got), receiveBufferSize);
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
            sock_extended_err error;
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            if (error.ee_origin != SO_EE_ORIGIN_ICMP) continue;
            auto parsed = parseQueuedError(error.ee_type, error.ee_code, std::span<const std::uint8_t>(buffer, length),
                                           identifier_);
            if (!parsed) continue;
            // The offender (the router that answered) follows the error record.
            IPv4Address responder(destination.sin_addr);
            sockaddr_in offender{};
            const auto* after = CMSG_DATA(c) + sizeof(sock_extended_err);
            if (c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err) + sizeof offender)) {
                std::memcpy(&offender, after, sizeof offender);
                if (offender.sin_family == AF_INET) responder = IPv4Address(offender.sin_addr);
            }
            std::lock_guard lock(mutex_);
            auto it = pending_.find(parsed->sequence);
            if (it == pending_.end()) continue;
            const double rtt = millisecondsOf(now - it->second.sentAt);
            if (parsed->kind == ParsedPacket::Kind::timeExceeded)
                finishLocked(it, ICMPOutcome::timeExceeded(responder, rtt));
            else
                finishLocked(it, ICMPOutcome::unreachable(responder, rtt, parsed->code));
        }
    }
    // The errors are handled; clear the copy the kernel keeps for the next call.
    int pendingError = 0;
    socklen_t size = sizeof pendingError;
    ::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &pendingError, &size);
}

void ICMPEngine::expire(UptimeInstant now) {
    std::lock_guard lock(mutex_);
    while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
        auto it = pending_.find(deadlines_.begin()->second);
        if (it == pending_.end()) {
            deadlines_.erase(deadlines_.begin());
            continue;
        }
        finishLocked(it, ICMPOutcome::timeout());
    }
}

void ICMPEngine::finish(std::uint16_t sequence, std::uint64_t token, ICMPOutcome outcome) {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(sequence);
    if (it == pending_.end() || it->second.token != token) return;
    finishLocked(it, std::move(outcome));
}

void ICMPEngine::finishLocked(std::unordered_map<std::uint16_t, Pending>::iterator it, ICMPOutcome outcome) {
    deadlines_.erase({it->second.deadline, it->first});
    auto promise = std::move(it->second.promise);
    pending_.erase(it);
    promise.set_value(std::move(outcome));
}

std::vector<std::uint8_t> ICMPEngine::makeEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                                      int payloadSize) {
    const std::size_t payload = static_cast<std::size_t>(std::clamp(payloadSize, 8, maxPayload));
    std::vector<std::uint8_t> m(8 + payload);
    m[0] = typeEchoRequest;
    m[1] = 0;
    m[4] = static_cast<std::uint8_t>(identifier >> 8);
    m[5] = static_cast<std::uint8_t>(identifier);
    m[6] = static_cast<std::uint8_t>(sequence >> 8);
    m[7] = static_cast<std::uint8_t>(sequence);
    const std::uint64_t stamp = nanosecondsOf(UptimeClock::now());  // the payload carries the send time
    for (int i = 0; i < 8; ++i) m[8 + i] = static_cast<std::uint8_t>(stamp >> (56 - 8 * i));
    for (std::size_t k = 16; k < m.size(); ++k) m[k] = static_cast<std::uint8_t>(k % 256);
    const std::uint16_t sum = SocketSupport::internetChecksum(m);
    m[2] = static_cast<std::uint8_t>(sum >> 8);
    m[3] = static_cast<std::uint8_t>(sum);
    return m;
}

std::optional<ICMPEngine::ParsedPacket> ICMPEngine::parse(std::span<const std::uint8_t> p, std::uint16_t identifier) {
    std::size_t h = 0;
    std::uint8_t ttl = 0;
    if (!p.empty() && (p[0] >> 4) == 4) {
        h = static_cast<std::size_t>(p[0] & 0x0F) * 4;
        if (p.size() >= 9) ttl = p[8];
    }
    if (p.size() < h + 8) return std::nullopt;
    const std::uint8_t type = p[h];
    if (type == typeEchoReply) {
        if (readBE16(p, h + 4) != identifier) return std::nullopt;
        return ParsedPacket{ParsedPacket::Kind::echoReply, 0, readBE16(p, h + 6), ttl};
    }
    if ((type == typeUnreachable || type == typeTimeExceeded) && p.size() > h + 8) {
        const std::size_t quotedHeader = static_cast<std::size_t>(p[h + 8] & 0x0F) * 4;
        const std::size_t q = h + 8 + quotedHeader;
        if (q + 8 > p.size() || p[q] != typeEchoRequest) return std::nullopt;
        if (readBE16(p, q + 4) != identifier) return std::nullopt;
        if (type == typeTimeExceeded) return ParsedPacket{ParsedPacket::Kind::timeExceeded, 0, readBE16(p, q + 6), ttl};
        return ParsedPacket{ParsedPacket::Kind::unreachable, p[h + 1], readBE16(p, q + 6), ttl};
    }
    return std::nullopt;
}

std::optional<ICMPEngine::ParsedPacket> ICMPEngine::parseQueuedError(std::uint8_t icmpType, std::uint8_t icmpCode,
                                                                     std::span<const std::uint8_t> quoted,
                                                                     std::uint16_t identifier) {
    if (icmpType != typeUnreachable && icmpType != typeTimeExceeded) return std::nullopt;
    if (quoted.size() < 8 || quoted[0] != typeEchoRequest) return std::nullopt;
    if (readBE16(quoted, 4) != identifier) return std::nullopt;
    if (icmpType == typeTimeExceeded) return ParsedPacket{ParsedPacket::Kind::timeExceeded, 0, readBE16(quoted, 6), 0};
    return ParsedPacket{ParsedPacket::Kind::unreachable, icmpCode, readBE16(quoted, 6), 0};
}

}  // namespace kestrava
