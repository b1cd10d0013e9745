#include "MinimalLoadClient.hpp"

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LoadEngine/Stream/LoadWire.hpp"
#include "Platform/SocketCalls.hpp"

namespace kestrava::bench {

namespace {

using load::LoadWire;
using Clock = std::chrono::steady_clock;

struct Connection {
    int fd = -1;
    bool accepted = false;
    std::uint32_t have = 0;  // bytes of the response under way
    std::uint32_t seq = 0;
};

struct Shared {
    std::atomic<int> ready{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> responses{0};
    std::atomic<bool> failed{false};
    std::string failure;  // written by the first thread that sets failed
};

bool sendQuery(Connection& c, std::uint32_t responseBytes) {
    std::array<std::uint8_t, LoadWire::queryHeaderSize> q{};
    q[0] = LoadWire::query;
    LoadWire::store32(q.data() + 1, c.seq++);
    LoadWire::store64(q.data() + 5, 0);
    LoadWire::store32(q.data() + 13, responseBytes);
    LoadWire::store16(q.data() + 17, 0);
    return sendEverything(c.fd, q.data(), q.size()) == 0;
}

void fail(Shared& shared, std::string text) {
    if (!shared.failed.exchange(true)) shared.failure = std::move(text);
    shared.stop = true;
}

void run(std::uint16_t port, std::span<const std::uint8_t, 16> session, int count, int first,
         std::uint32_t responseBytes, Shared& shared) {
    std::vector<Connection> connections(static_cast<std::size_t>(count));
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count && !shared.stop; ++i) {
        Connection& c = connections[static_cast<std::size_t>(i)];
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (c.fd < 0 || ::connect(c.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            fail(shared, std::string("connect: ") + std::strerror(errno));
            break;
        }
        const int one = 1;
        ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const auto opening = LoadWire::opening(session, static_cast<std::uint32_t>(first + i));
        if (sendEverything(c.fd, opening.data(), opening.size()) != 0 || !sendQuery(c, responseBytes)) {
            fail(shared, "opening not sent");
            break;
        }
        ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) | O_NONBLOCK);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = &c;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, c.fd, &event);
    }
    shared.ready.fetch_add(1);

    const std::uint32_t responseSize = 1 + LoadWire::responseHeaderSize + responseBytes;
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::array<epoll_event, 256> events{};
    std::uint64_t responses = 0;
    while (!shared.stop.load(std::memory_order_relaxed)) {
        const int n = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), 100);
        for (int e = 0; e < n; ++e) {
            auto& c = *static_cast<Connection*>(events[static_cast<std::size_t>(e)].data.ptr);
            for (;;) {
                const ssize_t got = ::recv(c.fd, buffer.data(), buffer.size(), 0);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (got <= 0) {
                    fail(shared, "the probe closed a load stream");
                    break;
                }
                auto left = static_cast<std::uint32_t>(got);
                const std::uint8_t* at = buffer.data();
                if (!c.accepted) {
                    if (at[0] != LoadWire::accept) {
                        fail(shared, "the probe refused a load stream");
                        break;
                    }
                    c.accepted = true;
                    ++at;
                    --left;
                }
                // One query is out at a time, so at most one response arrives.
                c.have += left;
                if (c.have >= responseSize) {
                    c.have -= responseSize;
                    ++responses;
                    if (!sendQuery(c, responseBytes)) fail(shared, "query not sent");
                }
                // A short read took all there was: no second call to learn it.
                if (static_cast<std::size_t>(got) < buffer.size()) break;
            }
        }
        shared.responses.fetch_add(responses, std::memory_order_relaxed);
        responses = 0;
    }
    for (auto& c : connections)
        if (c.fd >= 0) ::close(c.fd);
    ::close(poller);
}

}  // namespace

double MinimalLoadClient::requestsPerSecond(std::uint16_t port, std::span<const std::uint8_t, 16> session, int threads,
                                            int connections, std::uint32_t responseBytes, double seconds) {
    Shared shared;
    std::vector<std::jthread> workers;
    const int each = connections / threads;
    for (int t = 0; t < threads; ++t) {
        const int count = t == threads - 1 ? connections - each * (threads - 1) : each;
        // Numbers of their own, apart from the engine's (the probe reads them but does not use them).
        const int first = 1'000'000 + t * each;
        workers.emplace_back([&, count, first] { run(port, session, count, first, responseBytes, shared); });
    }
    while (shared.ready.load() < threads) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::uint64_t before = shared.responses.load();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const std::uint64_t after = shared.responses.load();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    shared.stop = true;
    workers.clear();
    if (shared.failed) throw Failure(shared.failure);
    return static_cast<double>(after - before) / elapsed;
}

}  // namespace kestrava::bench
