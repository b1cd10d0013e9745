// Discovery against the real probe server's UDP service on loopback and in
// network namespaces the tests create, and against a scripted responder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

#include "Platform/UniqueFd.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Probe/Discovery/LocalNetworkRefused.hpp"
#include "SpeedTest/Probe/Discovery/ProbeDiscovery.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "Support/NetworkNamespace.hpp"

using namespace kestrava;
using namespace std::chrono_literals;

namespace {

const IPv4Address loopback(127, 0, 0, 1);

// A UDP port on loopback that answers each request with the next scripted
// datagrams and notes when requests came.
class Responder {
public:
    explicit Responder(std::vector<std::vector<std::vector<std::uint8_t>>> replies) : replies_(std::move(replies)) {
        fd_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in a = loopback.socketAddress(0);
        (void)::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Responder() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    std::vector<std::chrono::steady_clock::time_point> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void run() {
        std::size_t index = 0;
        while (!stop_) {
            pollfd p{fd_.get(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            std::uint8_t buffer[64];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n != 5 || std::memcmp(buffer, "KVQD\x01", 5) != 0) continue;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(std::chrono::steady_clock::now());
            }
            if (index < replies_.size())
                for (const auto& reply : replies_[index])
                    (void)::sendto(fd_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            ++index;
        }
    }

    std::vector<std::vector<std::vector<std::uint8_t>>> replies_;
    UniqueFd fd_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> requests_;
    std::thread thread_;
};

std::vector<std::uint8_t> announcement(const std::string& body) {
    const std::string datagram = "KVQA" + body;
    return {datagram.begin(), datagram.end()};
}

// Sets or clears an environment variable for one test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() { ::unsetenv(name_); }

private:
    const char* name_;
};

}  // namespace

class RealProbeDiscovery : public kestrava::testing::ServerFixture {};

TEST_F(RealProbeDiscovery, TargetedDiscoveryHearsNameVersionAndFeaturesAndOwnFilterDropsIt) {
    startServer();
    std::vector<DiscoveredProbe> found;
    // The host description may still be on its way at first: ask until it names the probe.
    ASSERT_TRUE(eventually(
        [&] {
            found = ProbeDiscovery::discover({loopback}, std::nullopt, 0.3s, port);
            return found.size() == 1 && found[0].name && !found[0].name->empty();
        },
        5000ms));
    const auto& probe = found[0];
    EXPECT_EQ(probe.address, loopback);
    EXPECT_EQ(probe.version, "9.9.9");
    EXPECT_EQ(probe.tcpPort, port);
    EXPECT_FALSE(probe.busy);
    ASSERT_TRUE(probe.features);
    EXPECT_TRUE(probe.supportsLoad());
    EXPECT_FALSE(probe.hasFeature("update"));  // the server takes no part in updates

    for (const char* value : {static_cast<const char*>(nullptr), "true", "0"}) {
        ScopedVariable variable(ProbeDiscovery::allowOwnVariable, value);
        EXPECT_TRUE(ProbeDiscovery::removingOwn(found).empty()) << (value ? value : "(absent)");
    }
    ScopedVariable allow(ProbeDiscovery::allowOwnVariable, "1");
    EXPECT_EQ(ProbeDiscovery::removingOwn(found), found);
}

TEST(ScriptedDiscovery, NewestAnnouncementWinsAndTheRequestGoesOutAgainOnce) {
    Responder responder({{announcement(R"({"name":"velho","version":"1.0"})")},
                         {announcement(R"({"name":"novo","version":"2.0","tcpPort":9})"),
                          announcement(R"({"tcpPort":"texto"})"),
                          {'K', 'V'}}});
    const auto started = std::chrono::steady_clock::now();
    const auto found = ProbeDiscovery::discover({loopback}, std::nullopt, 1s, responder.port());
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "novo");
    EXPECT_EQ(found[0].version, "2.0");
    EXPECT_EQ(found[0].tcpPort, 9);
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 10s);
    const auto requests = responder.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_GE(requests[1] - started, 300ms);
}

TEST(ScriptedDiscovery, SilenceGivesAnEmptyListAndAStopEndsTheWaitEarly) {
    Responder responder({});
    EXPECT_TRUE(ProbeDiscovery::discover({loopback}, std::nullopt, 0.2s, responder.port()).empty());

    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW((void)ProbeDiscovery::discover({loopback}, std::nullopt, 60s, responder.port(), stop.get_token()),
                 ProbeCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    stopper.join();
}

class NamespaceDiscovery : public kestrava::testing::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        if (const auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    }
    void TearDown() override {
        ServerFixture::TearDown();  // its sockets live in the namespace
        server.reset();
    }
    testnet::Namespaces spaces;
};

// Two namespaces on one veth link: the client broadcasts on its end only.
TEST_F(NamespaceDiscovery, BroadcastFindsTheProbeInThePeerNamespace) {
    const std::string probeSide = spaces.add("probe"), clientSide = spaces.add("client");
    testnet::Namespaces::link(probeSide, "kvd-p", "10.93.1.1/24", clientSide, "kvd-c", "10.93.1.2/24");
    {
        testnet::InNamespace in(probeSide);
        auto c = configuration();
        c.bindAddress = IPv4Address::any;
        startServer(c);
    }
    testnet::InNamespace in(clientSide);
    NetworkContext context;
    context.interfaceName = "kvd-c";
    context.interfaceIndex = ::if_nametoindex("kvd-c");
    ASSERT_NE(context.interfaceIndex, 0u);
    context.subnet = IPv4Subnet(IPv4Address(10, 93, 1, 2), 24);
    ScopedVariable variable(ProbeDiscovery::allowOwnVariable, nullptr);
    std::vector<DiscoveredProbe> found;
    ASSERT_TRUE(eventually(
        [&] {
            found = ProbeDiscovery::discover(context, 0.5s, port);
            return found.size() == 1 && found[0].reportedIP == "10.93.1.1";
        },
        8000ms))
        << found.size();
    EXPECT_EQ(found[0].address, IPv4Address(10, 93, 1, 1));
    EXPECT_EQ(found[0].version, "9.9.9");
    EXPECT_EQ(found[0].tcpPort, port);
}

// What the system says when discovery cannot leave this computer, in
// namespaces of the test's own: a down link is no route, an output drop of a
// firewall is a refusal.
TEST(DiscoveryRefusals, ADownLinkIsUnreachableAndAFirewallDropIsRefused) {
    if (const auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    testnet::Namespaces spaces;
    const std::string client = spaces.add("dclient"), other = spaces.add("dother");
    testnet::Namespaces::link(client, "kvr-c", "10.94.1.2/24", other, "kvr-o", "10.94.1.1/24");
    testnet::Namespaces::waitUntilUp(client, "kvr-c");

    NetworkContext context;
    context.interfaceName = "kvr-c";
    context.subnet = IPv4Subnet(IPv4Address(10, 94, 1, 2), 24);
    {
        testnet::InNamespace in(client);
        context.interfaceIndex = ::if_nametoindex("kvr-c");
    }
    ASSERT_NE(context.interfaceIndex, 0u);

    // An output drop of everything UDP: every send is refused.
    const std::string rules =
        "table inet kvdrop {\n chain out {\n  type filter hook output priority 0; policy accept;\n"
        "  meta l4proto udp drop\n }\n}\n";
    testnet::Namespaces::nft(client, rules, ::testing::TempDir() + "kvdrop.nft");
    {
        testnet::InNamespace in(client);
        EXPECT_THROW((void)ProbeDiscovery::discover(context, 0.2s, 47474), LocalNetworkRefused);
        EXPECT_THROW((void)ProbeDiscovery::discover({IPv4Address(10, 94, 1, 1)}, std::nullopt, 0.2s, 47474),
                     LocalNetworkRefused);
    }
    testnet::must({"ip", "netns", "exec", client, "nft", "delete", "table", "inet", "kvdrop"});

    // The link down: no route from this interface, said as such.
    testnet::must({"ip", "-n", client, "link", "set", "kvr-c", "down"});
    testnet::InNamespace in(client);
    for (const auto& targets :
         {ProbeDiscovery::targets(context), std::vector<IPv4Address>{IPv4Address(10, 94, 1, 1)}}) {
        const std::optional<std::uint32_t> index =
            targets.size() > 1 ? std::optional<std::uint32_t>(context.interfaceIndex) : std::nullopt;
        try {
            (void)ProbeDiscovery::discover(targets, index, 0.2s, 47474);
            ADD_FAILURE() << "no failure for " << targets.size() << " targets";
        } catch (const ProbeFailure& failure) {
            EXPECT_EQ(failure, ProbeFailure::unreachable("A rede local"));
            EXPECT_STREQ(failure.what(), "A rede local está inalcançável por esta interface.");
        }
    }
}
