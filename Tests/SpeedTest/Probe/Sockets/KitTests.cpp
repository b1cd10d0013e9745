#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/ThreadName.hpp"
#include "Platform/UniqueFd.hpp"
#include "SpeedTest/Probe/Sockets/Blocking.hpp"
#include "SpeedTest/Probe/Sockets/DatagramSocket.hpp"
#include "SpeedTest/Probe/Sockets/Mailbox.hpp"
#include "SpeedTest/Probe/Sockets/PreciseClock.hpp"
#include "SpeedTest/Probe/Sockets/TCPSocket.hpp"
#include "SpeedTest/Probe/Sockets/ThreadGroup.hpp"

using namespace kestrava;
using namespace std::chrono_literals;

namespace {

std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A loopback listener on a free port.
struct Listener {
    UniqueFd fd;
    std::uint16_t port = 0;
    explicit Listener(int backlog = 16) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a = IPv4Address(127, 0, 0, 1).socketAddress(0);
        EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd.get(), backlog), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
};

std::uint16_t closedPort() {
    Listener l;
    return l.port;  // closed again when l goes
}

}  // namespace

TEST(Mailbox, HandsOutInOrderThenTheFirstFailure) {
    Mailbox<int> box;
    for (int i = 1; i <= 3; ++i) box.push(i);
    box.finish(std::make_exception_ptr(ProbeFailure::closed()));
    box.finish(std::make_exception_ptr(ProbeFailure::stalled(5)));
    EXPECT_EQ(box.next(0), 1);
    EXPECT_EQ(box.next(0), 2);
    EXPECT_EQ(box.next(0), 3);
    for (int i = 0; i < 2; ++i) {
        try {
            (void)box.next(0);
            FAIL();
        } catch (const ProbeFailure& f) {
            EXPECT_EQ(f, ProbeFailure::closed());
        }
    }
}

TEST(Mailbox, TimedWaitsCancellationAndLatePushes) {
    Mailbox<int> box;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW((void)box.next(0), Mailbox<int>::Timeout);
    EXPECT_THROW((void)box.next(-5), Mailbox<int>::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    box.push(7);  // after the waits expired: kept for the next one
    EXPECT_EQ(box.next(10), 7);

    std::thread producer([&] {
        std::this_thread::sleep_for(20ms);
        box.push(8);
    });
    EXPECT_EQ(box.next(10), 8);
    producer.join();

    std::stop_source source;
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        source.request_stop();
    });
    EXPECT_THROW((void)box.next(30, source.get_token()), ProbeCancelled);
    canceller.join();
}

TEST(Mailbox, CompactsWithoutLosingOrder) {
    Mailbox<int> box;
    int expected = 0;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 150; ++i) box.push(round * 150 + i);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(box.next(0), expected++);
    }
    EXPECT_EQ(box.pending(), 250u);
    while (box.pending() > 0) ASSERT_EQ(box.next(0), expected++);
    EXPECT_EQ(expected, 750);
}

TEST(Mailbox, RefusesWhatWouldTakeItPastEitherBoundAndTakesAgainOnceDrained) {
    Mailbox<int> box(Mailbox<int>::Limits{3, 100});
    EXPECT_TRUE(box.push(1, 40));
    EXPECT_TRUE(box.push(2, 40));
    EXPECT_FALSE(box.push(3, 21)) << "past the bytes";
    EXPECT_TRUE(box.push(3, 20));
    EXPECT_FALSE(box.push(4, 0)) << "past the count";
    EXPECT_EQ(box.pending(), 3u);
    EXPECT_EQ(box.next(0), 1);
    EXPECT_TRUE(box.push(4, 40)) << "room again";
    EXPECT_FALSE(box.push(5, 1000));
    for (int expected : {2, 3, 4}) EXPECT_EQ(box.next(0), expected);
    EXPECT_FALSE(box.isFinished());
    box.finish(std::make_exception_ptr(ProbeCancelled()));
    EXPECT_TRUE(box.isFinished());
}

TEST(ThreadGroup, NamedMembersAndWaiters) {
    ThreadGroup idle;
    idle.wait();  // nothing ever ran

    ThreadGroup group;
    std::atomic<bool> release{false};
    std::string seen;
    group.spawn("Kestrava.kvtp.tcp.rx.12", QualityOfService::userInitiated, [&] {
        seen = currentThreadName();
        while (!release) std::this_thread::sleep_for(1ms);
    });
    std::atomic<int> resumed{0};
    std::thread a([&] {
        group.wait();
        ++resumed;
    });
    std::thread b([&] {
        group.wait();
        ++resumed;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(resumed, 0);
    release = true;
    a.join();
    b.join();
    EXPECT_EQ(resumed, 2);
    EXPECT_EQ(seen, "Kestrava.kvtp.tcp.rx.12");
    EXPECT_EQ(group.running(), 0);
}

TEST(TCPSocket, ConnectsAndClosesOnce) {
    Listener listener;
    const auto before = openDescriptors();
    {
        auto socket = TCPSocket::connect(IPv4Address(127, 0, 0, 1), listener.port, std::nullopt, 2);
        EXPECT_EQ(socket->peer(), "127.0.0.1:" + std::to_string(listener.port));
        socket->shutdown();
        socket->shutdown();
        EXPECT_TRUE(socket->isShutdown());
        socket->close();
        socket->close();
        socket->shutdown();
        EXPECT_TRUE(socket->isClosed());
    }
    { auto released = TCPSocket::connect(IPv4Address(127, 0, 0, 1), listener.port, 0u, 2); }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(TCPSocket, RefusedUnboundableAndStopped) {
    const auto before = openDescriptors();
    const std::uint16_t port = closedPort();
    try {
        (void)TCPSocket::connect(IPv4Address(127, 0, 0, 1), port, std::nullopt, 2);
        FAIL();
    } catch (const ProbeFailure& f) {
        EXPECT_EQ(f, ProbeFailure::refused("127.0.0.1:" + std::to_string(port)));
        EXPECT_EQ(std::string(f.what()),
                  "127.0.0.1:" + std::to_string(port) +
                      " recusou a conexão: o Kestrava Probe não está aberto nesse PC (porta TCP " +
                      std::to_string(port) + ").");
    }
    // Some kernels (and sandboxes) accept any index; only where the system
    // refuses it can the refusal be checked.
    bool refusesIndex = false;
    {
        UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const int index = 999'999;
        refusesIndex = ::setsockopt(probe.get(), SOL_SOCKET, SO_BINDTOIFINDEX, &index, sizeof index) != 0;
    }
    if (refusesIndex) {
        try {
            (void)TCPSocket::connect(IPv4Address(127, 0, 0, 1), port, 999'999u, 2);
            ADD_FAILURE();
        } catch (const ProbeFailure& f) {
            EXPECT_EQ(f.kind(), ProbeFailure::Kind::interface);
            EXPECT_NE(f.text()->find("IP_BOUND_IF"), std::string::npos) << f.what();
        }
        try {
            (void)DatagramSocket::open(999'999u);
            ADD_FAILURE();
        } catch (const ProbeFailure& f) {
            EXPECT_EQ(f.kind(), ProbeFailure::Kind::interface);
        }
    } else {
        EXPECT_THROW((void)TCPSocket::connect(IPv4Address(127, 0, 0, 1), port, 999'999u, 2), ProbeFailure);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(TCPSocket, AHandshakeNobodyAnswersTimesOutOrStops) {
    // A listener whose backlog is full drops further handshakes on loopback.
    Listener listener(0);
    std::vector<UniqueFd> filling;
    for (int i = 0; i < 4; ++i) {
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in a = IPv4Address(127, 0, 0, 1).socketAddress(listener.port);
        (void)::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        filling.push_back(std::move(fd));
    }
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    try {
        (void)TCPSocket::connect(IPv4Address(127, 0, 0, 1), listener.port, std::nullopt, 0);
        GTEST_SKIP() << "the kernel completed the handshake despite the full backlog";
    } catch (const ProbeFailure& f) {
        EXPECT_EQ(f, ProbeFailure::timeout("127.0.0.1:" + std::to_string(listener.port)));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 50ms);  // at least 0.05 s, even for a time-out of 0
    EXPECT_LT(took, 2s);

    auto stop = std::make_shared<StopFlag>();
    std::thread setter([&] {
        std::this_thread::sleep_for(50ms);
        stop->set();
    });
    EXPECT_THROW((void)TCPSocket::connect(IPv4Address(127, 0, 0, 1), listener.port, std::nullopt, 30, stop),
                 ProbeCancelled);
    setter.join();
}

TEST(DatagramSocket, SendReceiveRefusedAndNothing) {
    auto a = DatagramSocket::open(std::nullopt);
    auto b = DatagramSocket::open(0u);
    sockaddr_in local = IPv4Address(127, 0, 0, 1).socketAddress(0);
    ASSERT_EQ(::bind(b->fd(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t len = sizeof local;
    ::getsockname(b->fd(), reinterpret_cast<sockaddr*>(&local), &len);
    const std::uint16_t bPort = ntohs(local.sin_port);
    timeval tv{0, 50'000};
    ::setsockopt(b->fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(a->fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    const std::uint8_t payload[] = {'K', 'V', 'Q', 'E', 1, 2, 3};
    EXPECT_EQ(a->send(payload, IPv4Address(127, 0, 0, 1), bPort), 0);
    std::uint8_t buffer[64];
    auto got = b->receive(buffer);
    auto* r = std::get_if<ReceiveOutcome::Received>(&got.value);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->count, sizeof payload);
    EXPECT_EQ(r->sender, IPv4Address(127, 0, 0, 1));
    EXPECT_NE(r->port, 0);
    EXPECT_EQ(b->receive(buffer), (ReceiveOutcome{ReceiveOutcome::Nothing{}}));

    // A connected socket learns of the closed port from the ICMP answer.
    const std::uint16_t port = closedPort();
    sockaddr_in to = IPv4Address(127, 0, 0, 1).socketAddress(port);
    ASSERT_EQ(::connect(a->fd(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    EXPECT_EQ(::send(a->fd(), payload, sizeof payload, 0), static_cast<ssize_t>(sizeof payload));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(a->receive(buffer), (ReceiveOutcome{ReceiveOutcome::Refused{}}));
    a->close();
    a->close();
    EXPECT_TRUE(a->isClosed());
}

TEST(PreciseClock, SleepsThenSpinsToTheDeadline) {
    const auto past = UptimeClock::now();
    PreciseClock::wait(past);
    PreciseClock::wait(UptimeInstant{});
    for (const Duration ahead : {Duration(15'000), Duration(2'000'000)}) {
        const UptimeInstant deadline = UptimeClock::now() + ahead;
        PreciseClock::wait(deadline);
        const UptimeInstant now = UptimeClock::now();
        EXPECT_GE(now, deadline);
        EXPECT_LT(now - deadline, std::chrono::milliseconds(200));
    }
}

TEST(Blocking, TheBodysFlagFollowsTheStopToken) {
    EXPECT_EQ(Blocking::run([](const std::shared_ptr<StopFlag>& flag) { return flag->isSet() ? 1 : 2; }), 2);
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(
        Blocking::run([](const std::shared_ptr<StopFlag>& flag) { return flag->isSet() ? 1 : 2; }, source.get_token()),
        1);
    std::stop_source later;
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        later.request_stop();
    });
    // The caller waits for the body, which ends once it sees the flag.
    const int polls = Blocking::run(
        [](const std::shared_ptr<StopFlag>& flag) {
            int n = 0;
            while (!flag->isSet()) {
                std::this_thread::sleep_for(1ms);
                ++n;
            }
            return n;
        },
        later.get_token());
    stopper.join();
    EXPECT_GT(polls, 0);
}
