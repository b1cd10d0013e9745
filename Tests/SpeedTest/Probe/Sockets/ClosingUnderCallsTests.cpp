// A socket closed while another thread still sends or receives on it: the
// close waits for the call, and a send after it fails instead of writing to
// whatever the system handed the same number to next.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "Platform/UniqueFd.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Probe/Sockets/DatagramSocket.hpp"
#include "SpeedTest/Probe/Sockets/TCPSocket.hpp"

using namespace kestrava;
using namespace std::chrono_literals;

namespace {

const IPv4Address loopback(127, 0, 0, 1);

// A loopback listener that accepts one connection and reads until it ends.
struct Sink {
    UniqueFd listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    std::uint16_t port = 0;
    std::thread reader;
    Sink() {
        sockaddr_in a = loopback.socketAddress(0);
        EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listener.get(), 4), 0);
        socklen_t len = sizeof a;
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        reader = std::thread([this] {
            UniqueFd c(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            std::vector<char> buffer(1 << 16);
            while (::recv(c.get(), buffer.data(), buffer.size(), 0) > 0) {}
        });
    }
    ~Sink() { reader.join(); }
};

// Socket pairs kept open until one end got the given number (the lowest free
// one is handed out first, so it is usually the first pair).
struct Reuse {
    std::vector<UniqueFd> held;
    int other = -1;  // the far end of the pair that reused the number
    explicit Reuse(int number) {
        for (int i = 0; i < 32 && other < 0; ++i) {
            int ends[2];
            if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) != 0) break;
            held.emplace_back(ends[0]);
            held.emplace_back(ends[1]);
            if (ends[0] == number) other = ends[1];
            if (ends[1] == number) other = ends[0];
        }
    }
    bool anythingArrived() const {
        pollfd p{other, POLLIN, 0};
        return ::poll(&p, 1, 50) > 0;
    }
};

}  // namespace

TEST(ClosingUnderCalls, SendersRacingTheCloseOfATCPSocket) {
    Sink sink;
    auto socket = TCPSocket::connect(loopback, sink.port, std::nullopt, 2);
    const std::vector<std::uint8_t> frame(512, 0x5a);
    std::atomic<bool> go{false};
    std::atomic<int> closedFailures{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 3; ++i)
        senders.emplace_back([&] {
            while (!go) std::this_thread::yield();
            for (;;) {
                try {
                    writeAll(*socket, frame);
                } catch (const ProbeFailure& failure) {
                    if (failure.kind() == ProbeFailure::Kind::closed) ++closedFailures;
                    return;
                }
            }
        });
    go = true;
    std::this_thread::sleep_for(20ms);
    socket->close();
    for (auto& t : senders) t.join();
    EXPECT_EQ(closedFailures.load(), 3) << "every sender ends on the close as a closed connection";
}

TEST(ClosingUnderCalls, NothingIsSentToTheNextOwnerOfAClosedNumber) {
    {
        Sink sink;
        auto socket = TCPSocket::connect(loopback, sink.port, std::nullopt, 2);
        const int number = socket->fd();
        socket->close();
        Reuse reuse(number);
        ASSERT_GE(reuse.other, 0) << "the number was not handed out again";
        const std::vector<std::uint8_t> frame{0, 0, 0, 2, '{', '}'};
        try {
            writeAll(*socket, frame);
            ADD_FAILURE() << "a send after the close succeeded";
        } catch (const ProbeFailure& failure) {
            EXPECT_EQ(failure.kind(), ProbeFailure::Kind::closed);
        }
        EXPECT_FALSE(reuse.anythingArrived());
    }
    {
        auto socket = DatagramSocket::open(std::nullopt);
        const int number = socket->fd();
        socket->close();
        Reuse reuse(number);
        ASSERT_GE(reuse.other, 0);
        const std::uint8_t payload[] = {'K', 'V', 'Q', 'E'};
        EXPECT_EQ(socket->send(payload, loopback, 9), EBADF);
        EXPECT_FALSE(reuse.anythingArrived());
    }
}

// That the close then waits for the receive to leave is GuardedFd's own test:
// from out here, a stamp taken after the receive returns may come after the
// close's return on a busy machine with the close right.
TEST(ClosingUnderCalls, TheCloseOfADatagramSocketWakesItsReceiver) {
    auto socket = DatagramSocket::open(std::nullopt);
    sockaddr_in local = loopback.socketAddress(0);
    ASSERT_EQ(::bind(socket->fd(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    // Long enough that only the close's wake-up ends the receive in time.
    const timeval patience{10, 0};
    ::setsockopt(socket->fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::atomic<bool> running{true}, inside{false};
    std::atomic<int> received{0};
    std::chrono::steady_clock::time_point left;
    std::thread receiver([&] {
        std::uint8_t buffer[64];
        while (running) {
            inside = true;
            const auto outcome = socket->receive(buffer);
            if (std::holds_alternative<ReceiveOutcome::Received>(outcome.value)) ++received;
        }
        left = std::chrono::steady_clock::now();
    });
    while (!inside) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    running = false;
    const auto closing = std::chrono::steady_clock::now();
    socket->close();
    receiver.join();
    EXPECT_EQ(received.load(), 0) << "the close's wake-up is no datagram";
    EXPECT_LT(left - closing, 5s) << "the receive was not woken by the close";
}
