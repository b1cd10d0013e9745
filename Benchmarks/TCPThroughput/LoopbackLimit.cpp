#include "LoopbackLimit.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrava::bench {

namespace {

using Clock = std::chrono::steady_clock;

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void setTimeout(int fd, int option, std::chrono::milliseconds timeout) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value = -1) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Descriptor& operator=(Descriptor&&) = delete;
};

struct Tally {
    std::uint64_t bytes = 0;
    std::optional<Clock::time_point> firstByte;
    Clock::time_point lastByte;
};

void receiveUntilEnd(int fd, std::size_t readSize, Tally& tally) {
    setTimeout(fd, SO_RCVTIMEO, std::chrono::milliseconds(250));
    std::vector<std::uint8_t> buffer(readSize);
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            if (!tally.firstByte) tally.firstByte = Clock::now();
            tally.bytes += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        break;
    }
    tally.lastByte = Clock::now();
}

}  // namespace

MemoryFile::MemoryFile() : fd_(::memfd_create("kvtp-bench-payload", MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error(errnoText("memfd_create"));
    std::vector<std::uint8_t> block(blockSize);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto& b : block) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<std::uint8_t>(x);
    }
    for (std::size_t copy = 0; copy < fileSize / blockSize; ++copy)
        for (std::size_t written = 0; written < block.size();) {
            const ssize_t w = ::write(fd_, block.data() + written, block.size() - written);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ::close(fd_);
                throw std::runtime_error(errnoText("memory file"));
            }
            written += static_cast<std::size_t>(w);
        }
}

MemoryFile::~MemoryFile() { ::close(fd_); }

std::uint64_t MemoryFile::sendUntil(int socket, const std::atomic<bool>& stop) const {
    setTimeout(socket, SO_SNDTIMEO, std::chrono::milliseconds(250));
    std::uint64_t total = 0;
    std::size_t offset = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        off_t at = static_cast<off_t>(offset);
        const ssize_t n = ::sendfile(socket, fd_, &at, fileSize - offset);
        if (n > 0) {
            total += static_cast<std::uint64_t>(n);
            offset = (offset + static_cast<std::size_t>(n)) % fileSize;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        break;
    }
    return total;
}

double LoopbackLimit::measure(int streams, int seconds, std::size_t readSize) {
    Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.fd < 0) throw Failure(errnoText("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd, streams) != 0 ||
        ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw Failure(errnoText("listen"));

    std::vector<Descriptor> senders, receivers;
    for (int s = 0; s < streams; ++s) {
        Descriptor sender(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (sender.fd < 0 || ::connect(sender.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw Failure(errnoText("connect"));
        Descriptor receiver(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
        if (receiver.fd < 0) throw Failure(errnoText("accept"));
        senders.push_back(std::move(sender));
        receivers.push_back(std::move(receiver));
    }

    const MemoryFile file;
    std::atomic<bool> stop{false};
    std::vector<Tally> tallies(static_cast<std::size_t>(streams));
    std::vector<std::jthread> threads;
    for (int s = 0; s < streams; ++s) {
        const int out = senders[static_cast<std::size_t>(s)].fd;
        const int in = receivers[static_cast<std::size_t>(s)].fd;
        Tally& tally = tallies[static_cast<std::size_t>(s)];
        threads.emplace_back([&file, &stop, out] {
            file.sendUntil(out, stop);
            ::shutdown(out, SHUT_WR);
        });
        threads.emplace_back([in, readSize, &tally] { receiveUntilEnd(in, readSize, tally); });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : threads) t.join();

    std::uint64_t bytes = 0;
    std::optional<Clock::time_point> first;
    std::optional<Clock::time_point> last;
    for (const Tally& tally : tallies) {
        bytes += tally.bytes;
        if (tally.firstByte) first = first ? std::min(*first, *tally.firstByte) : *tally.firstByte;
        last = last ? std::max(*last, tally.lastByte) : tally.lastByte;
    }
    if (!first || !last || *last <= *first) throw Failure("the bare pair moved nothing");
    return static_cast<double>(bytes) * 8.0 / std::chrono::duration<double>(*last - *first).count() / 1e6;
}

}  // namespace kestrava::bench
