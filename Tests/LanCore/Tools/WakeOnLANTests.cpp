#include "LanCore/Sockets/SocketError.hpp"
#include "LanCore/Tools/WakeOnLAN.hpp"
#include "Support/NetworkNamespace.hpp"

#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
const MACAddress sleeper(std::array<std::uint8_t, 6>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});

TEST(WakeOnLAN, MagicPacket) {
    const auto p = WakeOnLAN::magicPacket(sleeper);
    ASSERT_EQ(p.size(), 102u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], 0xFF);
    for (int r = 0; r < 16; ++r)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(p[6 + r * 6 + i], sleeper.bytes[i]) << r << "/" << i;
}

TEST(WakeOnLAN, Destinations) {
    struct Row {
        std::optional<IPv4Subnet> subnet;
        std::vector<IPv4Address> want;
    } rows[] = {
        {std::nullopt, {IPv4Address::broadcast}},
        {IPv4Subnet(IPv4Address(192, 168, 1, 20), 24), {IPv4Address(192, 168, 1, 255), IPv4Address::broadcast}},
        {IPv4Subnet(IPv4Address(10, 1, 2, 3), 16), {IPv4Address(10, 1, 255, 255), IPv4Address::broadcast}},
    };
    for (const auto& r : rows) EXPECT_EQ(WakeOnLAN::destinations(r.subnet), r.want);
}

struct Seen {
    IPv4Address to;
    std::uint16_t port;
    std::vector<std::uint8_t> payload;
};

// The sender's namespace and a neighbour on its link that records every UDP
// datagram it receives, in arrival order.
class WakeOnLANNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
        sender = spaces.add("wol");
        receiver = spaces.add("sleeper");
        testnet::Namespaces::link(sender, "v0", "10.61.0.1/24", receiver, "v1", "10.61.0.2/24");
        testnet::InNamespace in(receiver);
        capture = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        ASSERT_GE(capture, 0);
    }
    void TearDown() override {
        if (capture >= 0) ::close(capture);
    }
    std::uint32_t senderIndex() {
        testnet::InNamespace in(sender);
        return ::if_nametoindex("v0");
    }
    std::vector<Seen> received() {
        std::vector<Seen> seen;
        std::uint8_t buffer[2048];
        for (;;) {
            pollfd p{capture, POLLIN, 0};
            if (::poll(&p, 1, 300) <= 0) break;
            const ssize_t n = ::recv(capture, buffer, sizeof buffer, 0);
            if (n < 28) continue;
            const std::size_t h = (buffer[0] & 0x0F) * 4;
            in_addr to;
            std::memcpy(&to, buffer + 16, 4);
            seen.push_back({IPv4Address(to), std::uint16_t(buffer[h + 2] << 8 | buffer[h + 3]),
                            std::vector<std::uint8_t>(buffer + h + 8, buffer + n)});
        }
        return seen;
    }
    NetworkContext context(std::optional<IPv4Subnet> subnet) {
        NetworkContext c;
        c.interfaceName = "v0";
        c.interfaceIndex = senderIndex();
        c.displayName = "v0";
        c.subnet = subnet;
        return c;
    }
    void wake(std::optional<NetworkContext> context, int repeats, std::stop_token stop = {}) {
        testnet::InNamespace in(sender);
        WakeOnLAN::wake(sleeper, context, repeats, stop);
    }
    static std::vector<std::pair<IPv4Address, std::uint16_t>> routes(const std::vector<Seen>& seen) {
        std::vector<std::pair<IPv4Address, std::uint16_t>> r;
        for (const auto& s : seen) r.emplace_back(s.to, s.port);
        return r;
    }
    testnet::Namespaces spaces;
    std::string sender, receiver;
    int capture = -1;
    const IPv4Subnet subnet{IPv4Address(10, 61, 0, 1), 24};
    const IPv4Address directed{10, 61, 0, 255};
};

TEST_F(WakeOnLANNetwork, OnePassOnTheInterface) {
    wake(context(std::nullopt), 1);
    const auto seen = received();
    using Route = std::pair<IPv4Address, std::uint16_t>;
    EXPECT_EQ(routes(seen), (std::vector<Route>{{IPv4Address::broadcast, 9}, {IPv4Address::broadcast, 7}}));
    for (const auto& s : seen) EXPECT_EQ(s.payload, WakeOnLAN::magicPacket(sleeper));
}

TEST_F(WakeOnLANNetwork, PassesWithTheDirectedBroadcastFirst) {
    const auto start = std::chrono::steady_clock::now();
    wake(context(subnet), 3);
    const auto took = std::chrono::steady_clock::now() - start;
    const auto seen = received();
    using Route = std::pair<IPv4Address, std::uint16_t>;
    const std::vector<Route> pass = {
        {directed, 9}, {directed, 7}, {IPv4Address::broadcast, 9}, {IPv4Address::broadcast, 7}};
    std::vector<Route> want;
    for (int i = 0; i < 3; ++i) want.insert(want.end(), pass.begin(), pass.end());
    ASSERT_EQ(routes(seen), want);
    // Two pauses between the three passes.
    EXPECT_GE(took, 2 * WakeOnLAN::passPause);
}

TEST_F(WakeOnLANNetwork, PassCountBelowTwoSendsOnePass) {
    for (int repeats : {0, -5}) {
        wake(context(std::nullopt), repeats);
        EXPECT_EQ(received().size(), 2u) << repeats;
    }
}

TEST_F(WakeOnLANNetwork, StopDropsThePausesNotThePasses) {
    std::stop_source stop;
    stop.request_stop();
    const auto start = std::chrono::steady_clock::now();
    wake(context(subnet), 3, stop.get_token());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(received().size(), 12u);
    EXPECT_LT(took, 2 * WakeOnLAN::passPause);  // what the two pauses alone would take
}

TEST_F(WakeOnLANNetwork, FailedSendStopsEverything) {
    // A context without an interface index (0 binds to none) and no default
    // route: the directed broadcast goes out, then the limited one has
    // nowhere to go and the send fails.
    auto unbound = context(subnet);
    unbound.interfaceIndex = 0;
    try {
        wake(unbound, 3);
        FAIL() << "the limited broadcast was sent";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.operation, "sendto UDP");
        EXPECT_EQ(e.code, ENETUNREACH);
    }
    using Route = std::pair<IPv4Address, std::uint16_t>;
    EXPECT_EQ(routes(received()), (std::vector<Route>{{directed, 9}, {directed, 7}}));
}

}  // namespace
}  // namespace kestrava
