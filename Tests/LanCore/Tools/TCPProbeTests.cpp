#include "LanCore/Tools/TCPProbe.hpp"
#include "Support/NetworkNamespace.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace kestrava {
namespace {

const IPv4Address loopback(127, 0, 0, 1);

// A TCP listener on 127.0.0.1 with a port of the system's choice.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback.socketAddress(0);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        ::listen(fd, 16);
        sockaddr_in b{};
        socklen_t n = sizeof b;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&b), &n);
        port = ntohs(b.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback.socketAddress(0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    sockaddr_in b{};
    socklen_t n = sizeof b;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&b), &n);
    ::close(fd);
    return ntohs(b.sin_port);
}

TEST(TCPProbe, ClassifyTable) {
    struct Row {
        int error;
        PortState state;
    } rows[] = {{ENETDOWN, PortState::unreachable},   {ENETUNREACH, PortState::unreachable},
                {EHOSTDOWN, PortState::unreachable},  {EHOSTUNREACH, PortState::unreachable},
                {ECONNRESET, PortState::closed},      {ECONNREFUSED, PortState::closed},
                {ETIMEDOUT, PortState::filtered},     {EACCES, PortState::filtered},
                {EADDRNOTAVAIL, PortState::filtered}, {0, PortState::filtered}};
    for (const auto& r : rows) EXPECT_EQ(TCPProbe::classify(r.error), r.state) << r.error;
}

TEST(TCPProbe, PortStateJSON) {
    for (auto s : {PortState::open, PortState::closed, PortState::filtered, PortState::unreachable}) {
        const nlohmann::json j = s;
        EXPECT_EQ(j.get<std::string>(), rawValue(s));
        EXPECT_EQ(j.get<PortState>(), s);
    }
    for (const char* bad : {R"("Open")", R"("")", R"("reset")", "1", "null"})
        EXPECT_THROW(nlohmann::json::parse(bad).get<PortState>(), nlohmann::json::exception) << bad;
}

TEST(TCPProbe, OpenPortIsResetAfterConnecting) {
    Listener listener;
    const auto r = TCPProbe::probe(loopback, listener.port, 2.0);
    EXPECT_EQ(r.port, listener.port);
    EXPECT_EQ(r.state, PortState::open);
    ASSERT_TRUE(r.connectMs.has_value());
    EXPECT_GE(*r.connectMs, 0.0);
    // The listener saw the connection, then its reset.
    const int accepted = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    pollfd p{accepted, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    char byte;
    EXPECT_EQ(::recv(accepted, &byte, 1, 0), -1);
    EXPECT_EQ(errno, ECONNRESET);
    ::close(accepted);
}

TEST(TCPProbe, ClosedPortIsRefused) {
    const auto port = closedPort();
    const auto r = TCPProbe::probe(loopback, port, 2.0);
    EXPECT_EQ(r.state, PortState::closed);
    // Refused by connect itself: no time; reported while waiting: the time it took.
    if (r.connectMs) {
        EXPECT_GE(*r.connectMs, 0.0);
    }
}

TEST(TCPProbe, ScanReturnsResultsByPort) {
    Listener a, b;
    const auto closed = closedPort();
    std::vector<std::uint16_t> ports = {b.port, closed, a.port};
    std::vector<PortProbeResult> seen;
    const auto results =
        TCPProbe::scan(loopback, ports, 2.0, std::nullopt, 2, [&](const PortProbeResult& r) { seen.push_back(r); });
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(std::is_sorted(results.begin(), results.end(), [](auto& x, auto& y) { return x.port < y.port; }));
    for (const auto& r : results) EXPECT_EQ(r.state, r.port == closed ? PortState::closed : PortState::open) << r.port;
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(std::is_permutation(seen.begin(), seen.end(), results.begin(), results.end()));

    EXPECT_TRUE(TCPProbe::scan(loopback, {}, 1.0, std::nullopt, 4).empty());
    EXPECT_TRUE(TCPProbe::scan(loopback, ports, 1.0, std::nullopt, 0).empty());
    EXPECT_EQ(TCPProbe::scan(loopback, ports, 1.0, std::nullopt, 100).size(), 3u);
    EXPECT_THROW(TCPProbe::scan(loopback, ports, 1.0, std::nullopt, -1), std::invalid_argument);
    std::stop_source stopped;
    stopped.request_stop();
    // A stop only holds back the probes after the first round.
    EXPECT_EQ(TCPProbe::scan(loopback, ports, 1.0, std::nullopt, 2, {}, stopped.get_token()).size(), 2u);
}

// A host namespace with a neighbour namespace that holds 10.58.0.2 but not
// 10.58.0.3: probes to .3 go unanswered until neighbour discovery gives up.
class TCPProbeNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
        host = spaces.add("tcp");
        peer = spaces.add("peer");
        testnet::Namespaces::link(host, "v0", "10.58.0.1/24", peer, "v1", "10.58.0.2/24");
        testnet::must({"ip", "-n", host, "route", "add", "unreachable", "10.59.0.0/16"});
        // Give up on a silent neighbour after about 300 ms instead of 3 s.
        testnet::setSysctl(host, "net/ipv4/neigh/v0/mcast_solicit", "1");
        testnet::setSysctl(host, "net/ipv4/neigh/v0/retrans_time_ms", "300");
    }
    template <class F>
    auto inHost(F f) {
        testnet::InNamespace in(host);
        return f();
    }
    testnet::Namespaces spaces;
    std::string host, peer;
};

TEST_F(TCPProbeNetwork, RefusalsAndSilence) {
    const IPv4Address peer(10, 58, 0, 2), absent(10, 58, 0, 3);
    // The neighbour answers with a reset.
    EXPECT_EQ(inHost([&] { return TCPProbe::probe(peer, 80, 2.0); }).state, PortState::closed);
    // No route: refused by connect itself, so no time.
    const auto noRoute = inHost([&] { return TCPProbe::probe(IPv4Address(10, 99, 0, 1), 80, 2.0); });
    EXPECT_EQ(noRoute, (PortProbeResult{80, PortState::unreachable, std::nullopt}));
    const auto unreachableRoute = inHost([&] { return TCPProbe::probe(IPv4Address(10, 59, 1, 1), 80, 2.0); });
    EXPECT_EQ(unreachableRoute, (PortProbeResult{80, PortState::unreachable, std::nullopt}));
    // Silent within the limit: filtered, no time.
    EXPECT_EQ(inHost([&] { return TCPProbe::probe(absent, 80, 0.1); }),
              (PortProbeResult{80, PortState::filtered, std::nullopt}));
    // Reported later (neighbour discovery failed): unreachable with the time it took.
    const auto late = inHost([&] { return TCPProbe::probe(absent, 81, 5.0); });
    EXPECT_EQ(late.state, PortState::unreachable);
    ASSERT_TRUE(late.connectMs.has_value());
    EXPECT_GT(*late.connectMs, 0.0);
}

TEST_F(TCPProbeNetwork, StopDuringScanStartsNothingMore) {
    const IPv4Address absent(10, 58, 0, 3);
    std::stop_source stop;
    const std::vector<std::uint16_t> ports = {1, 2, 3, 4, 5, 6};
    const auto results = inHost([&] {
        return TCPProbe::scan(
            absent, ports, 0.2, std::nullopt, 1, [&](const PortProbeResult&) { stop.request_stop(); },
            stop.get_token());
    });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (PortProbeResult{1, PortState::filtered, std::nullopt}));
}

TEST_F(TCPProbeNetwork, AFirewallDropIsFilteredAtTheTimeLimit) {
    // The neighbour listens on 8080 but its firewall drops every segment to it.
    int listener;
    {
        testnet::InNamespace in(peer);
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = IPv4Address::any.socketAddress(8080);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(listener, 16), 0);
    }
    const IPv4Address neighbour(10, 58, 0, 2);
    EXPECT_EQ(inHost([&] { return TCPProbe::probe(neighbour, 8080, 2.0); }).state, PortState::open);

    const std::string rules =
        std::string(::testing::TempDir()) + "kestrava-drop-" + std::to_string(::getpid()) + ".nft";
    std::ofstream(rules) << "table inet kestrava_test {\n"
                            "  chain input { type filter hook input priority 0; tcp dport 8080 drop; }\n"
                            "}\n";
    const int loaded = testnet::run({"ip", "netns", "exec", peer, "nft", "-f", rules});
    std::remove(rules.c_str());
    if (loaded != 0) {
        ::close(listener);
        GTEST_SKIP() << "nft could not load a rule set in the namespace";
    }
    for (double limit : {0.3, 0.8}) {
        const auto start = std::chrono::steady_clock::now();
        const auto r = inHost([&] { return TCPProbe::probe(neighbour, 8080, limit); });
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r, (PortProbeResult{8080, PortState::filtered, std::nullopt})) << limit;
        EXPECT_GE(took, limit * 0.95) << "ended before the limit";
        EXPECT_LT(took, limit + 2.0) << "waited well past the limit";
    }
    // Other ports of the same host still answer: the rule is the cause.
    EXPECT_EQ(inHost([&] { return TCPProbe::probe(neighbour, 8081, 2.0); }).state, PortState::closed);
    ::close(listener);
}

}  // namespace
}  // namespace kestrava
