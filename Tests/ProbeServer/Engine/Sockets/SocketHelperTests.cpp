#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "ProbeServer/Engine/Sockets/BSDSocket.hpp"
#include "ProbeServer/Engine/Sockets/DataConnection.hpp"
#include "ProbeServer/Engine/Sockets/LocalAddressCache.hpp"
#include "ProbeServer/Engine/Sockets/TCPInfoSample.hpp"
#include "ProbeServer/Engine/Sockets/UDPEndpoint.hpp"

using namespace kestrava;

namespace {

struct UDPPair {
    int server = -1;
    int client = -1;
    sockaddr_in serverAddress{};
    sockaddr_in clientAddress{};

    UDPPair() {
        server = ::socket(AF_INET, SOCK_DGRAM, 0);
        client = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any = IPv4Address(127, 0, 0, 1).socketAddress(0);
        ::bind(server, reinterpret_cast<sockaddr*>(&any), sizeof any);
        ::bind(client, reinterpret_cast<sockaddr*>(&any), sizeof any);
        socklen_t length = sizeof serverAddress;
        ::getsockname(server, reinterpret_cast<sockaddr*>(&serverAddress), &length);
        length = sizeof clientAddress;
        ::getsockname(client, reinterpret_cast<sockaddr*>(&clientAddress), &length);
        BSDSocket::setTimeout(server, SO_RCVTIMEO, 1.0);
        BSDSocket::setTimeout(client, SO_RCVTIMEO, 1.0);
    }
    ~UDPPair() {
        ::close(server);
        ::close(client);
    }
};

std::vector<std::uint8_t> cmsg(int level, int type, const void* data, std::size_t size) {
    std::vector<std::uint8_t> out(CMSG_SPACE(size), 0);
    cmsghdr header{};
    header.cmsg_len = CMSG_LEN(size);
    header.cmsg_level = level;
    header.cmsg_type = type;
    std::memcpy(out.data(), &header, sizeof header);
    std::memcpy(out.data() + CMSG_LEN(0), data, size);
    return out;
}

}  // namespace

TEST(BSDSocket, TimeoutSplitsSecondsAndMicroseconds) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    BSDSocket::setTimeout(fd, SO_RCVTIMEO, 0.25);
    timeval tv{};
    socklen_t length = sizeof tv;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &length);
    EXPECT_EQ(tv.tv_sec, 0);
    // The kernel keeps the value in jiffies: allow its rounding.
    EXPECT_NEAR(static_cast<double>(tv.tv_usec), 250'000.0, 10'000.0);
    BSDSocket::setTimeout(fd, SO_SNDTIMEO, 10.0);
    ::getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &length);
    EXPECT_EQ(tv.tv_sec, 10);
    ::close(fd);
}

TEST(BSDSocket, TheDeadlineBoundsTheWholeMessageWhateverThePeerReadsMeanwhile) {
    struct Case {
        const char* what;
        std::chrono::milliseconds readPause;  // between reads of 512 bytes
        bool delivered;
    };
    const Case cases[] = {
        {"a peer that reads a little every 20 ms", std::chrono::milliseconds(20), false},
        {"a peer that reads at once", std::chrono::milliseconds(0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const int small = 4096;
        (void)::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        (void)::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const std::vector<std::uint8_t> message(c.delivered ? 256 * 1024 : 4 * 1024 * 1024, 0x5A);
        std::atomic<std::size_t> received{0};
        std::thread peer([&] {
            std::vector<std::uint8_t> buffer(c.readPause.count() ? 512 : 65536);
            for (ssize_t n; (n = ::recv(fds[1], buffer.data(), buffer.size(), 0)) > 0;) {
                received += static_cast<std::size_t>(n);
                if (received == message.size()) break;
                std::this_thread::sleep_for(c.readPause);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        const bool sent = BSDSocket::sendAllBefore(fds[0], message.data(), message.size(),
                                                   UptimeClock::now() + std::chrono::milliseconds(500));
        const auto took = std::chrono::steady_clock::now() - start;
        ::shutdown(fds[0], SHUT_RDWR);
        peer.join();
        ::close(fds[0]);
        ::close(fds[1]);
        EXPECT_EQ(sent, c.delivered);
        if (c.delivered) {
            EXPECT_EQ(received.load(), message.size());
        } else {
            // The peer kept reading, so no single call would have timed out;
            // the message's deadline ended it all the same.
            EXPECT_GT(received.load(), 4096u);
            EXPECT_GE(took, std::chrono::milliseconds(450));
            EXPECT_LT(took, std::chrono::seconds(5));
        }
    }
}

TEST(UDPEndpoint, ReceivesWithInterfaceDestinationAndUptimeAtReceiptAndRepliesThroughARoute) {
    UDPPair pair;
    UDPEndpoint endpoint(pair.server);
    std::array<std::uint8_t, 2048> data{};
    std::array<std::uint8_t, UDPEndpoint::controlBufferSize> control{};

    const UptimeInstant before = UptimeClock::now();
    const char message[] = "KVQE-ping";
    ASSERT_EQ(::sendto(pair.client, message, sizeof message, 0, reinterpret_cast<sockaddr*>(&pair.serverAddress),
                       sizeof pair.serverAddress),
              static_cast<ssize_t>(sizeof message));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto datagram = endpoint.receive(data, control);
    const UptimeInstant after = UptimeClock::now();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->length, sizeof message);
    EXPECT_EQ(datagram->from.sin_port, pair.clientAddress.sin_port);
    EXPECT_EQ(datagram->interfaceIndex, ::if_nametoindex("lo"));
    EXPECT_EQ(datagram->destination, IPv4Address(127, 0, 0, 1));
    // The arrival time is the uptime clock as the receive returned, after the wait.
    EXPECT_GE(datagram->received, before + std::chrono::milliseconds(30));
    EXPECT_LE(datagram->received, after);

    const ReplyRoute route{::if_nametoindex("lo"), IPv4Address(127, 0, 0, 1)};
    EXPECT_EQ(endpoint.send(std::span(data.data(), datagram->length), datagram->from, route), 0);
    EXPECT_EQ(endpoint.send(std::span(data.data(), datagram->length), datagram->from, ReplyRoute::automatic), 0);
    char reply[64];
    EXPECT_EQ(::recv(pair.client, reply, sizeof reply, 0), static_cast<ssize_t>(sizeof message));
    EXPECT_EQ(::recv(pair.client, reply, sizeof reply, 0), static_cast<ssize_t>(sizeof message));
    EXPECT_STREQ(reply, message);
}

TEST(UDPEndpoint, WithoutPacketInformationTheFieldsStayAtTheirDefaults) {
    UDPPair pair;
    const char message[] = "x";
    ::sendto(pair.client, message, 1, 0, reinterpret_cast<sockaddr*>(&pair.serverAddress), sizeof pair.serverAddress);
    UDPEndpoint endpoint(pair.server);
    const int off = 0;
    ::setsockopt(pair.server, IPPROTO_IP, IP_PKTINFO, &off, sizeof off);
    ::setsockopt(pair.server, SOL_SOCKET, SO_TIMESTAMPNS, &off, sizeof off);
    ::sendto(pair.client, message, 1, 0, reinterpret_cast<sockaddr*>(&pair.serverAddress), sizeof pair.serverAddress);
    std::array<std::uint8_t, 64> data{};
    std::array<std::uint8_t, 256> control{};
    // The first was queued before the options were on: no control data either.
    for (int i = 0; i < 2; ++i) {
        const auto datagram = endpoint.receive(data, control);
        ASSERT_TRUE(datagram.has_value());
        EXPECT_EQ(datagram->interfaceIndex, 0u);
        EXPECT_EQ(datagram->destination, IPv4Address::any);
    }
    EXPECT_FALSE(endpoint.receive(data, std::span<std::uint8_t>()).has_value());  // times out
}

TEST(UDPEndpoint, ControlWalkReadsPacketInformationAndStopsAtAMalformedLength) {
    in_pktinfo info{};
    info.ipi_ifindex = 7;
    info.ipi_addr.s_addr = htonl(0xC0A80105);
    const auto pktinfo = cmsg(IPPROTO_IP, IP_PKTINFO, &info, sizeof info);
    // A message of a kind we do not read is stepped over.
    timespec zero{};
    const auto stamp = cmsg(SOL_SOCKET, SCM_TIMESTAMPNS, &zero, sizeof zero);

    ReceivedDatagram datagram;
    datagram.received = instantFromNanoseconds(123);
    std::vector<std::uint8_t> control = stamp;
    control.insert(control.end(), pktinfo.begin(), pktinfo.end());
    UDPEndpoint::applyControl(datagram, control);
    EXPECT_EQ(datagram.received, instantFromNanoseconds(123));
    EXPECT_EQ(datagram.interfaceIndex, 7u);
    EXPECT_EQ(datagram.destination, IPv4Address(192, 168, 1, 5));

    // A header whose length is 8 ends the walk: the packet information after it is not read.
    std::vector<std::uint8_t> broken(CMSG_SPACE(0), 0);
    cmsghdr bad{};
    bad.cmsg_len = 8;
    std::memcpy(broken.data(), &bad, sizeof bad);
    broken.insert(broken.end(), pktinfo.begin(), pktinfo.end());
    ReceivedDatagram untouched;
    UDPEndpoint::applyControl(untouched, broken);
    EXPECT_EQ(untouched.interfaceIndex, 0u);
}

TEST(LocalAddressCache, KnowsLoopbackAndReadsAgainOnlyAfterTwoSeconds) {
    const auto addresses = LocalAddressCache::read();
    EXPECT_TRUE(addresses.count(IPv4Address(127, 0, 0, 1).raw));
    LocalAddressCache cache;
    const UptimeInstant t0 = instantFromNanoseconds(1'000);
    EXPECT_TRUE(cache.contains(IPv4Address(127, 0, 0, 1), t0));
    EXPECT_FALSE(cache.contains(IPv4Address(203, 0, 113, 9), t0));
    EXPECT_EQ(cache.readAt(), t0);
    EXPECT_TRUE(cache.contains(IPv4Address(127, 0, 0, 1), t0 + LocalAddressCache::maxAge));
    EXPECT_EQ(cache.readAt(), t0);
    const UptimeInstant later = t0 + LocalAddressCache::maxAge + Duration(1);
    EXPECT_TRUE(cache.contains(IPv4Address(127, 0, 0, 1), later));
    EXPECT_EQ(cache.readAt(), later);
}

TEST(TCPInfoSample, ReadsAConnectionAndNothingElse) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = IPv4Address(127, 0, 0, 1).socketAddress(0);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    std::vector<char> payload(100'000, 'a');
    ASSERT_EQ(::send(client, payload.data(), payload.size(), 0), static_cast<ssize_t>(payload.size()));
    std::size_t got = 0;
    while (got < payload.size()) got += static_cast<std::size_t>(::recv(accepted, payload.data(), payload.size(), 0));

    const auto sample = TCPInfoSample::read(client);
    ASSERT_TRUE(sample.has_value());
    EXPECT_GE(sample->txPackets, 1u);
    if (sample->txBytes) {
        EXPECT_GE(*sample->txBytes, 100'000u);
    }
    EXPECT_FALSE(sample->currentRTTMs.has_value());
    EXPECT_GE(sample->smoothedRTTMs, 0.0);

    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_FALSE(TCPInfoSample::read(udp).has_value());
    ::close(udp);
    EXPECT_FALSE(TCPInfoSample::read(udp).has_value());
    EXPECT_FALSE(TCPInfoSample::read(-1).has_value());

    DataConnection connection(UniqueFd(accepted), IPv4Address(127, 0, 0, 1));
    EXPECT_TRUE(connection.sample().has_value());
    connection.shutdown(SHUT_WR);
    char byte;
    EXPECT_EQ(::recv(client, &byte, 1, 0), 0);  // the shut-down side reads as the end
    connection.close();
    connection.close();
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(connection.sample().has_value());
    ::close(client);
    ::close(listener);
}
