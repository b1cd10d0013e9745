#include "LanCore/Sockets/SocketError.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "LanCore/Tools/UDPSocket.hpp"
#include "Support/NetworkNamespace.hpp"

#include <gtest/gtest.h>

#include <net/if.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
const IPv4Address loopback(127, 0, 0, 1);

UDPSocket::Options boundToLoopback() { return UDPSocket::Options(std::nullopt, loopback, 0, false, false); }

std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t fill = 0x5A) { return std::vector<std::uint8_t>(n, fill); }

TEST(UDPSocket, OptionsStartAsDocumented) {
    const UDPSocket::Options o;
    EXPECT_FALSE(o.interfaceIndex);
    EXPECT_FALSE(o.localAddress);
    EXPECT_EQ(o.localPort, 0);
    EXPECT_FALSE(o.broadcast);
    EXPECT_FALSE(o.reuseAddress);
    EXPECT_EQ(o.multicastTTL, 1);
    EXPECT_EQ(UDPSocket::Options(5, loopback, 9, true, true).multicastTTL, 1);
}

TEST(UDPSocket, SendAndReceiveOnLoopback) {
    UDPSocket receiver(boundToLoopback());
    ASSERT_NE(receiver.localPort(), 0);
    UDPSocket sender(UDPSocket::Options(std::nullopt, std::nullopt, 0, true, false));
    EXPECT_EQ(sender.localPort(), 0);  // not bound before its first send

    const auto before = UptimeClock::now();
    const std::vector<std::uint8_t> hello = {'o', 'l', 'a'};
    sender.send(hello, loopback, receiver.localPort());
    ASSERT_NE(sender.localPort(), 0);
    auto d = receiver.next(UptimeClock::now() + 5s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->data, hello);
    EXPECT_EQ(d->from, loopback);
    EXPECT_EQ(d->port, sender.localPort());
    EXPECT_GE(d->receivedAt, before);
    EXPECT_LE(d->receivedAt, UptimeClock::now());

    // Replies go back to the sender's port.
    receiver.send(bytes(10), d->from, d->port);
    auto back = sender.next(UptimeClock::now() + 5s);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data.size(), 10u);
    EXPECT_EQ(back->port, receiver.localPort());
}

TEST(UDPSocket, LongDatagramsAreCutAndEmptyOnesSkipped) {
    UDPSocket receiver(boundToLoopback());
    UDPSocket sender;
    sender.send(bytes(10'000, 0x11), loopback, receiver.localPort());
    sender.send({}, loopback, receiver.localPort());
    sender.send(bytes(3, 0x22), loopback, receiver.localPort());
    auto first = receiver.next(UptimeClock::now() + 5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data, bytes(UDPSocket::maxDatagramSize, 0x11));
    // The empty one is never delivered; the one behind it still is.
    auto second = receiver.next(UptimeClock::now() + 5s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->data, bytes(3, 0x22));
}

// Datagrams the kernel dropped on a loopback socket (the "drops" column of
// /proc/net/udp), or -1 when the socket is not listed.
long kernelDrops(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        if (f.size() >= 13 && f[1] == wanted) return std::stol(f.back());
    }
    return -1;
}

TEST(UDPSocket, KeepsTheNewestDatagrams) {
    // The receive thread must keep up with the kernel's buffer for every datagram
    // to reach the socket's own queue; on a loaded machine it may not, and the
    // kernel's drop counter says so. Such a round proves nothing and is repeated.
    for (int attempt = 0; attempt < 5; ++attempt) {
        UDPSocket receiver(boundToLoopback());
        UDPSocket sender;
        const int count = static_cast<int>(UDPSocket::bufferedDatagrams) + 100;
        for (int i = 0; i < count; ++i) {
            const std::vector<std::uint8_t> n = {std::uint8_t(i >> 8), std::uint8_t(i)};
            sender.send(n, loopback, receiver.localPort());
            if (i % 64 == 63) std::this_thread::sleep_for(1ms);  // stay within the kernel's buffer
        }
        std::this_thread::sleep_for(300ms);
        const long drops = kernelDrops(receiver.localPort());
        ASSERT_GE(drops, 0);
        if (drops > 0) continue;
        std::vector<int> got;
        while (auto d = receiver.next(UptimeClock::now() + 200ms)) got.push_back(d->data[0] << 8 | d->data[1]);
        ASSERT_EQ(got.size(), UDPSocket::bufferedDatagrams);
        EXPECT_EQ(got.front(), 100);
        EXPECT_EQ(got.back(), count - 1);
        return;
    }
    FAIL() << "the kernel dropped datagrams in every round";
}

TEST(UDPSocket, CloseEndsTheStreamOnce) {
    auto socket = std::make_unique<UDPSocket>(boundToLoopback());
    auto waiting = std::async(std::launch::async, [&] { return socket->next(); });
    std::this_thread::sleep_for(100ms);
    socket->close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(socket->isClosed());
    EXPECT_EQ(socket->localPort(), 0);
    socket->close();
    EXPECT_FALSE(socket->next());
    try {
        socket->send(bytes(1), loopback, 9);
        FAIL() << "sent on a closed socket";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.operation, "sendto UDP");
        EXPECT_EQ(e.code, EBADF);
    }
    socket.reset();  // destruction after close
}

TEST(UDPSocket, QueuedDatagramsOutliveTheClose) {
    UDPSocket receiver(boundToLoopback());
    UDPSocket sender;
    sender.send(bytes(4), loopback, receiver.localPort());
    ASSERT_TRUE(receiver.next(UptimeClock::now() + 5s));
    sender.send(bytes(5), loopback, receiver.localPort());
    std::this_thread::sleep_for(200ms);
    receiver.close();
    auto late = receiver.next();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->data.size(), 5u);
    EXPECT_FALSE(receiver.next());
}

TEST(UDPSocket, CollectQuietSocket) {
    UDPSocket socket(boundToLoopback());
    const auto start = UptimeClock::now();
    const auto got = socket.collect(300ms);
    EXPECT_TRUE(got.empty());
    EXPECT_GE(UptimeClock::now() - start, 300ms);
    EXPECT_TRUE(socket.isClosed());
}

TEST(UDPSocket, CollectStopsAtTheMatch) {
    UDPSocket socket(boundToLoopback());
    UDPSocket sender;
    for (std::uint8_t i = 1; i <= 3; ++i) sender.send(std::vector<std::uint8_t>{i}, loopback, socket.localPort());
    const auto got = socket.collect(30s, [](const UDPSocket::Datagram& d) { return d.data[0] == 2; });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].data[0], 2);
    EXPECT_TRUE(socket.isClosed());
}

// Durations that no deadline can hold wait as long as it takes.
TEST(UDPSocket, CollectWithoutAnEnd) {
    for (const Duration duration : {Duration::max(), Duration::max() - std::chrono::minutes(1)}) {
        UDPSocket socket(boundToLoopback());
        UDPSocket sender;
        sender.send(std::vector<std::uint8_t>{7}, loopback, socket.localPort());
        const auto got = socket.collect(duration, [](const UDPSocket::Datagram&) { return true; });
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].data[0], 7);
    }
}

TEST(UDPSocket, CollectEndsOnStop) {
    UDPSocket socket(boundToLoopback());
    std::stop_source stop;
    auto collecting = std::async(std::launch::async, [&] { return socket.collect(30s, {}, stop.get_token()); });
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
    ASSERT_EQ(collecting.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(collecting.get().empty());
    EXPECT_TRUE(socket.isClosed());
}

TEST(UDPSocket, OpeningErrors) {
    UDPSocket first(boundToLoopback());
    try {
        UDPSocket second(UDPSocket::Options(std::nullopt, loopback, first.localPort(), false, false));
        FAIL() << "bound twice";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.operation, "bind UDP");
        EXPECT_EQ(e.code, EADDRINUSE);
    }
    // With address reuse on both, the port is shared.
    UDPSocket a(UDPSocket::Options(std::nullopt, loopback, 0, false, true));
    EXPECT_NO_THROW(UDPSocket(UDPSocket::Options(std::nullopt, loopback, a.localPort(), false, true)));
    // A missing interface; some kernels accept the index, the error names the binding when not.
    try {
        UDPSocket bound(UDPSocket::Options(987654, std::nullopt, 0, false, false));
    } catch (const SocketError& e) {
        EXPECT_EQ(e.operation, "IP_BOUND_IF");
    }
}

TEST(UDPSocket, MulticastInANamespace) {
    if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    testnet::Namespaces spaces;
    const auto ns = spaces.add("mcast");
    const auto peer = spaces.add("mpeer");
    testnet::Namespaces::link(ns, "v0", "10.60.0.1/24", peer, "v1", "10.60.0.2/24");
    const IPv4Address group(239, 7, 7, 7), local(10, 60, 0, 1);
    std::unique_ptr<UDPSocket> receiver, sender;
    {
        testnet::InNamespace in(ns);
        receiver = std::make_unique<UDPSocket>(UDPSocket::Options(std::nullopt, std::nullopt, 47999, false, true));
        receiver->joinMulticast(group, local);
        sender = std::make_unique<UDPSocket>(UDPSocket::Options(std::nullopt, local, 0, false, false));
    }
    sender->send(bytes(7), group, 47999);
    auto d = receiver->next(UptimeClock::now() + 5s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->data.size(), 7u);
    EXPECT_EQ(d->from, local);
}

TEST(UDPSocket, BroadcastsReachAListenerInANamespace) {
    if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    testnet::Namespaces spaces;
    const auto ns = spaces.add("bcast");
    const auto peer = spaces.add("blisten");
    testnet::Namespaces::link(ns, "v0", "10.62.0.1/24", peer, "v1", "10.62.0.2/24");
    const IPv4Address local(10, 62, 0, 1), directed(10, 62, 0, 255);
    std::unique_ptr<UDPSocket> listener, sender, plain;
    {
        testnet::InNamespace in(peer);
        listener = std::make_unique<UDPSocket>(UDPSocket::Options(std::nullopt, std::nullopt, 48001, false, true));
    }
    {
        testnet::InNamespace in(ns);
        // Tied to the link: the limited broadcast has no route of its own here.
        sender = std::make_unique<UDPSocket>(UDPSocket::Options(::if_nametoindex("v0"), std::nullopt, 0, true, false));
        plain = std::make_unique<UDPSocket>(UDPSocket::Options(std::nullopt, std::nullopt, 0, false, false));
    }
    struct Row {
        IPv4Address to;
        std::uint8_t tag;
    } rows[] = {{directed, 1}, {IPv4Address::broadcast, 2}};
    for (const auto& r : rows) {
        sender->send(std::vector<std::uint8_t>{r.tag, 0, 0}, r.to, 48001);
        auto d = listener->next(UptimeClock::now() + 5s);
        ASSERT_TRUE(d) << r.to.description();
        EXPECT_EQ(d->data, (std::vector<std::uint8_t>{r.tag, 0, 0}));
        EXPECT_EQ(d->from, local);
        EXPECT_EQ(d->port, sender->localPort());
    }
    // Without the broadcast option the system refuses the send.
    try {
        plain->send(bytes(3), directed, 48001);
        FAIL() << "a broadcast went out without the option";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.operation, "sendto UDP");
        EXPECT_EQ(e.code, EACCES);
    }
    EXPECT_FALSE(listener->next(UptimeClock::now() + 200ms));
}

}  // namespace
}  // namespace kestrava
