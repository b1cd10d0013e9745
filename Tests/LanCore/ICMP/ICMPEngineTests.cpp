#include "LanCore/ICMP/ICMPEngine.hpp"
#include "LanCore/Sockets/SocketError.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "Support/NetworkNamespace.hpp"
#include "Support/ThreadCapabilities.hpp"

#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
const IPv4Address loopback(127, 0, 0, 1);

std::uint32_t indexOf(const std::string& ns, const std::string& interface) {
    testnet::InNamespace in(ns);
    return ::if_nametoindex(interface.c_str());
}

// One namespace of our own with loopback up and ping allowed.
class ICMPLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
        ns = spaces.add("icmp");
        testnet::Namespaces::allowPing(ns);
    }
    std::unique_ptr<ICMPEngine> makeEngine(std::optional<std::uint32_t> index = std::nullopt) {
        testnet::InNamespace in(ns);
        return std::make_unique<ICMPEngine>(index);
    }
    // 10.66.0.1 is on the link but ignores every echo request.
    void addSilentNeighbour() {
        const auto silent = spaces.add("silent");
        testnet::Namespaces::link(ns, "v0", "10.66.0.2/24", silent, "v1", "10.66.0.1/24");
        testnet::setSysctl(silent, "net/ipv4/icmp_echo_ignore_all", "1");
    }
    testnet::Namespaces spaces;
    std::string ns;
};

TEST_F(ICMPLoopback, RepliesFromLoopback) {
    auto engine = makeEngine();
    EXPECT_NE(engine->identifier(), 0);
    EXPECT_FALSE(engine->interfaceIndex().has_value());
    for (int payload : {0, 56, 1472, 3000}) {
        const auto outcome = engine->ping(loopback, 2.0, std::nullopt, payload);
        const auto* reply = outcome.as<ICMPOutcome::Reply>();
        ASSERT_NE(reply, nullptr) << outcome;
        EXPECT_EQ(reply->from, loopback);
        EXPECT_EQ(reply->ttl, 64);  // from the reply's IP header, which Linux gives as ancillary data
        EXPECT_GE(reply->rttMs, 0.0);
    }
}

TEST_F(ICMPLoopback, ManyPingsInFlightEachGetTheirOwnAnswer) {
    auto engine = makeEngine();
    std::vector<std::future<ICMPOutcome>> results;
    for (int i = 0; i < 32; ++i)
        results.push_back(std::async(std::launch::async, [&] { return engine->ping(loopback, 3.0); }));
    for (auto& r : results) EXPECT_TRUE(r.get().isReply());
}

TEST_F(ICMPLoopback, RequestsOnTheWire) {
    // A raw socket sees the requests as sent: sequence numbers from 1, per
    // engine, the kernel's identifier, and the byte pattern.
    int raw;
    {
        testnet::InNamespace in(ns);
        raw = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMP);
    }
    ASSERT_GE(raw, 0);
    auto first = makeEngine();
    auto second = makeEngine();
    ASSERT_NE(first->identifier(), second->identifier());
    ASSERT_TRUE(first->ping(loopback, 2.0).isReply());
    ASSERT_TRUE(first->ping(loopback, 2.0, 9).isReply());
    ASSERT_TRUE(second->ping(loopback, 2.0).isReply());

    struct Seen {
        std::uint16_t id, seq;
        std::uint8_t ttl;
        std::size_t size;
        bool pattern;
    };
    std::vector<Seen> requests;
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd p{raw, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) break;
        const ssize_t n = ::recv(raw, buffer, sizeof buffer, 0);
        if (n < 20 + 8) continue;
        const std::size_t h = (buffer[0] & 0x0F) * 4;
        const std::uint8_t* icmp = buffer + h;
        if (icmp[0] != 8) continue;
        bool pattern = true;
        for (std::size_t k = 16; k < std::size_t(n) - h; ++k) pattern = pattern && icmp[k] == k % 256;
        requests.push_back({std::uint16_t(icmp[4] << 8 | icmp[5]), std::uint16_t(icmp[6] << 8 | icmp[7]), buffer[8],
                            std::size_t(n) - h, pattern});
    }
    ::close(raw);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].id, first->identifier());
    EXPECT_EQ(requests[0].seq, 1);
    EXPECT_EQ(requests[0].ttl, 64);
    EXPECT_EQ(requests[1].id, first->identifier());
    EXPECT_EQ(requests[1].seq, 2);
    EXPECT_EQ(requests[1].ttl, 9);
    EXPECT_EQ(requests[2].id, second->identifier());
    EXPECT_EQ(requests[2].seq, 1);
    for (const auto& r : requests) {
        EXPECT_EQ(r.size, 64u);
        EXPECT_TRUE(r.pattern);
    }
}

TEST_F(ICMPLoopback, CloseEndsWaitingPingsAndLaterOnesFail) {
    // 10.66.0.1 leaves through a dummy interface and is never answered.
    addSilentNeighbour();
    auto engine = makeEngine();
    std::vector<std::future<ICMPOutcome>> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(
            std::async(std::launch::async, [&] { return engine->ping(IPv4Address(10, 66, 0, 1), 60.0); }));
    std::this_thread::sleep_for(200ms);
    engine->close();
    for (auto& w : waiting) {
        ASSERT_EQ(w.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(w.get(), ICMPOutcome::timeout());
    }
    engine->close();
    EXPECT_EQ(engine->ping(loopback, 1.0), ICMPOutcome::failed(EBADF, "Motor ICMP encerrado"));
}

TEST_F(ICMPLoopback, StopEndsTheWaitAtOnce) {
    addSilentNeighbour();
    auto engine = makeEngine();
    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] {
        return engine->ping(IPv4Address(10, 66, 0, 1), 60.0, std::nullopt, 56, stop.get_token());
    });
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), ICMPOutcome::timeout());

    // Already stopped: nothing to wait for.
    std::stop_source stopped;
    stopped.request_stop();
    auto early = std::async(std::launch::async, [&] {
        return engine->ping(IPv4Address(10, 66, 0, 1), 60.0, std::nullopt, 56, stopped.get_token());
    });
    ASSERT_EQ(early.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(early.get(), ICMPOutcome::timeout());
    // The engine carries on.
    EXPECT_TRUE(engine->ping(loopback, 2.0).isReply());
}

TEST_F(ICMPLoopback, SilentTargetTimesOut) {
    addSilentNeighbour();
    auto engine = makeEngine();
    EXPECT_EQ(engine->ping(IPv4Address(10, 66, 0, 1), 0.3), ICMPOutcome::timeout());
    EXPECT_EQ(engine->ping(IPv4Address(10, 66, 0, 1), 0.0), ICMPOutcome::timeout());
    EXPECT_EQ(engine->ping(IPv4Address(10, 66, 0, 1), -4.0), ICMPOutcome::timeout());
}

TEST_F(ICMPLoopback, SendRefusals) {
    testnet::must({"ip", "-n", ns, "route", "add", "unreachable", "10.77.0.0/16"});
    auto engine = makeEngine();
    // No route at all.
    const auto noRoute = engine->ping(IPv4Address(10, 99, 0, 1), 1.0);
    ASSERT_NE(noRoute.as<ICMPOutcome::Failed>(), nullptr) << noRoute;
    EXPECT_EQ(noRoute.as<ICMPOutcome::Failed>()->code, ENETUNREACH);
    EXPECT_EQ(noRoute.as<ICMPOutcome::Failed>()->message, SocketError::describe("sendto", ENETUNREACH));
    EXPECT_TRUE(noRoute.isHostUnreachableOnSend());
    // A route that says "unreachable".
    const auto unreachable = engine->ping(IPv4Address(10, 77, 1, 1), 1.0);
    ASSERT_NE(unreachable.as<ICMPOutcome::Failed>(), nullptr) << unreachable;
    EXPECT_EQ(unreachable.as<ICMPOutcome::Failed>()->code, EHOSTUNREACH);
    EXPECT_TRUE(unreachable.isHostUnreachableOnSend());
    // Too large for any IPv4 datagram.
    EXPECT_EQ(engine->ping(loopback, 1.0, std::nullopt, 70000).as<ICMPOutcome::Failed>()->code, EMSGSIZE);
    EXPECT_TRUE(engine->ping(loopback, 2.0).isReply());
}

TEST_F(ICMPLoopback, InterfaceBinding) {
    auto bound = makeEngine(indexOf(ns, "lo"));
    EXPECT_EQ(bound->interfaceIndex(), indexOf(ns, "lo"));
    EXPECT_TRUE(bound->ping(loopback, 2.0).isReply());
    // Some kernels accept a missing index; when refused, the error names the binding.
    try {
        makeEngine(987654);
    } catch (const SocketError& e) {
        EXPECT_EQ(e.operation, "IP_BOUND_IF");
    }
}

TEST(ICMPEngineRefused, OutsideThePingGroupRangeARawSocketStandsInWhereAllowed) {
    if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    testnet::Namespaces spaces;
    const auto ns = spaces.add("refused");
    testnet::setSysctl(ns, "net/ipv4/ping_group_range", "1 0");
    testnet::InNamespace in(ns);
    {
        // Root may open a raw socket: pings still work, replies told apart by the identifier.
        ICMPEngine engine;
        EXPECT_TRUE(engine.isRaw());
        EXPECT_NE(engine.identifier(), 0);
        ICMPEngine other;
        for (int i = 0; i < 3; ++i) {
            const auto outcome = engine.ping(loopback, 2.0);
            ASSERT_NE(outcome.as<ICMPOutcome::Reply>(), nullptr) << outcome;
            EXPECT_EQ(outcome.as<ICMPOutcome::Reply>()->from, loopback);
        }
        EXPECT_NE(other.ping(loopback, 2.0).as<ICMPOutcome::Reply>(), nullptr);
    }
    // Without CAP_NET_RAW both are refused, and the ping socket's refusal is reported.
    testnet::WithoutCapability noRaw(CAP_NET_RAW);
    try {
        ICMPEngine engine;
        FAIL() << "the kernel allowed an ICMP socket";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.operation, "socket ICMP");
        EXPECT_EQ(e.code, EACCES);
        EXPECT_EQ(std::string(e.what()), SocketError::describe("socket ICMP", EACCES));
    }
}

// host ── router ── destination, with an unreachable and a blackholed
// network behind the router.
class ICMPRouted : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
        host = spaces.add("host");
        router = spaces.add("router");
        destination = spaces.add("dest");
        testnet::Namespaces::link(host, "h0", "10.213.1.1/24", router, "r0", "10.213.1.254/24");
        testnet::Namespaces::link(router, "r1", "10.213.2.254/24", destination, "d0", "10.213.2.1/24");
        testnet::must({"ip", "-n", host, "route", "add", "default", "via", "10.213.1.254"});
        testnet::must({"ip", "-n", destination, "route", "add", "default", "via", "10.213.2.254"});
        testnet::must({"ip", "-n", router, "route", "add", "unreachable", "10.213.9.0/24"});
        testnet::must({"ip", "-n", router, "route", "add", "prohibit", "10.213.10.0/24"});
        testnet::must({"ip", "-n", router, "route", "add", "blackhole", "10.213.8.0/24"});
        testnet::setSysctl(router, "net/ipv4/ip_forward", "1");
        // No rate limit on the router's ICMP errors: every probe gets its answer.
        testnet::setSysctl(router, "net/ipv4/icmp_ratelimit", "0");
        testnet::Namespaces::allowPing(host);
        testnet::InNamespace in(host);
        engine = std::make_unique<ICMPEngine>();
    }
    testnet::Namespaces spaces;
    std::string host, router, destination;
    std::unique_ptr<ICMPEngine> engine;
    const IPv4Address routerAddress{10, 213, 1, 254};
    const IPv4Address destinationAddress{10, 213, 2, 1};
};

TEST_F(ICMPRouted, ReplyThroughTheRouter) {
    const auto outcome = engine->ping(destinationAddress, 3.0);
    ASSERT_TRUE(outcome.isReply()) << outcome;
    EXPECT_EQ(outcome.responder(), destinationAddress);
    EXPECT_EQ(outcome.as<ICMPOutcome::Reply>()->ttl, 63);
}

TEST_F(ICMPRouted, TimeExceededFromTheRouter) {
    const auto outcome = engine->ping(destinationAddress, 3.0, 1);
    const auto* exceeded = outcome.as<ICMPOutcome::TimeExceeded>();
    ASSERT_NE(exceeded, nullptr) << outcome;
    EXPECT_EQ(exceeded->from, routerAddress);
    EXPECT_GE(exceeded->rttMs, 0.0);
    // The next request with the default TTL gets through again.
    EXPECT_TRUE(engine->ping(destinationAddress, 3.0).isReply());
}

TEST_F(ICMPRouted, TraceSentTogether) {
    auto hop1 = std::async(std::launch::async, [&] { return engine->ping(destinationAddress, 3.0, 1); });
    auto hop2 = std::async(std::launch::async, [&] { return engine->ping(destinationAddress, 3.0, 2); });
    auto hop3 = std::async(std::launch::async, [&] { return engine->ping(destinationAddress, 3.0, 3); });
    const auto o1 = hop1.get(), o2 = hop2.get(), o3 = hop3.get();
    EXPECT_NE(o1.as<ICMPOutcome::TimeExceeded>(), nullptr) << o1;
    EXPECT_TRUE(o2.isReply()) << o2;
    EXPECT_TRUE(o3.isReply()) << o3;
}

TEST_F(ICMPRouted, UnreachableFromTheRouter) {
    struct Row {
        IPv4Address target;
        std::uint8_t code;
    } rows[] = {{IPv4Address(10, 213, 9, 5), 1}, {IPv4Address(10, 213, 10, 5), 13}};
    for (const auto& r : rows) {
        const auto outcome = engine->ping(r.target, 3.0);
        const auto* unreachable = outcome.as<ICMPOutcome::Unreachable>();
        ASSERT_NE(unreachable, nullptr) << outcome;
        EXPECT_EQ(unreachable->from, routerAddress);
        EXPECT_EQ(unreachable->code, r.code);
        EXPECT_FALSE(outcome.isHostUnreachableOnSend());
        // The reported error must not spill into the next request.
        EXPECT_TRUE(engine->ping(destinationAddress, 3.0).isReply());
    }
}

TEST_F(ICMPRouted, AHundredPingsAtOnceAllResolve) {
    // One engine, 100 requests in flight together: every fourth one expires at
    // the router, the others reach the far host; each caller gets its own answer.
    std::vector<std::future<ICMPOutcome>> results;
    for (int i = 0; i < 100; ++i) {
        const std::optional<std::uint8_t> ttl = i % 4 == 0 ? std::optional<std::uint8_t>(1) : std::nullopt;
        results.push_back(
            std::async(std::launch::async, [&, ttl] { return engine->ping(destinationAddress, 5.0, ttl); }));
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(results[i].wait_for(20s), std::future_status::ready) << i;
        const auto outcome = results[i].get();
        if (i % 4 == 0) {
            ASSERT_NE(outcome.as<ICMPOutcome::TimeExceeded>(), nullptr) << i << ": " << outcome;
            EXPECT_EQ(outcome.responder(), routerAddress);
        } else {
            ASSERT_TRUE(outcome.isReply()) << i << ": " << outcome;
            EXPECT_EQ(outcome.responder(), destinationAddress);
            EXPECT_EQ(outcome.as<ICMPOutcome::Reply>()->ttl, 63);
        }
    }
}

TEST_F(ICMPRouted, BlackholeTimesOut) {
    EXPECT_EQ(engine->ping(IPv4Address(10, 213, 8, 1), 0.5), ICMPOutcome::timeout());
}

TEST_F(ICMPRouted, MixedOutcomesAtOnce) {
    std::vector<std::pair<IPv4Address, std::optional<std::uint8_t>>> probes = {
        {destinationAddress, std::nullopt},
        {destinationAddress, 1},
        {IPv4Address(10, 213, 9, 5), std::nullopt},
        {IPv4Address(10, 213, 8, 1), std::nullopt},
        {routerAddress, std::nullopt},
        {destinationAddress, std::nullopt}};
    std::vector<std::future<ICMPOutcome>> results;
    for (const auto& [target, ttl] : probes)
        results.push_back(std::async(std::launch::async, [&, target, ttl] { return engine->ping(target, 1.0, ttl); }));
    std::vector<ICMPOutcome> outcomes;
    for (auto& r : results) outcomes.push_back(r.get());
    EXPECT_EQ(outcomes[0].responder(), destinationAddress) << outcomes[0];
    EXPECT_TRUE(outcomes[0].isReply());
    EXPECT_NE(outcomes[1].as<ICMPOutcome::TimeExceeded>(), nullptr) << outcomes[1];
    EXPECT_NE(outcomes[2].as<ICMPOutcome::Unreachable>(), nullptr) << outcomes[2];
    EXPECT_EQ(outcomes[3], ICMPOutcome::timeout());
    EXPECT_EQ(outcomes[4].responder(), routerAddress) << outcomes[4];
    EXPECT_TRUE(outcomes[5].isReply()) << outcomes[5];
}

// Answers each echo request twice: at once from a third address (spoofed),
// then 400 ms later from the target itself. The target's kernel stays silent.
class SlowResponder {
public:
    explicit SlowResponder(const std::string& ns) {
        testnet::setSysctl(ns, "net/ipv4/icmp_echo_ignore_all", "1");
        testnet::InNamespace in(ns);
        listen_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        spoof_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~SlowResponder() {
        thread_.request_stop();
        thread_.join();
        ::close(listen_);
        ::close(spoof_);
    }
    static constexpr IPv4Address thirdParty{10, 213, 2, 99};

private:
    void run(std::stop_token stop) {
        std::uint8_t buffer[2048];
        while (!stop.stop_requested()) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                ::recvfrom(listen_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 28) continue;
            const std::size_t h = (buffer[0] & 0x0F) * 4;
            if (buffer[h] != 8) continue;
            std::vector<std::uint8_t> reply(buffer + h, buffer + n);
            reply[0] = 0;
            reply[2] = reply[3] = 0;
            const auto sum = SocketSupport::internetChecksum(reply);
            reply[2] = std::uint8_t(sum >> 8);
            reply[3] = std::uint8_t(sum);

            std::vector<std::uint8_t> spoofed(20, 0);
            spoofed[0] = 0x45;
            spoofed[8] = 64;
            spoofed[9] = IPPROTO_ICMP;
            const auto src = thirdParty.inAddr();
            std::memcpy(&spoofed[12], &src, 4);
            std::memcpy(&spoofed[16], &from.sin_addr, 4);
            spoofed.insert(spoofed.end(), reply.begin(), reply.end());
            ::sendto(spoof_, spoofed.data(), spoofed.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);

            for (int i = 0; i < 8 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(50ms);
            ::sendto(listen_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
    }
    int listen_ = -1;
    int spoof_ = -1;
    std::jthread thread_;
};

TEST_F(ICMPRouted, ForeignAndLateRepliesAreIgnored) {
    SlowResponder responder(destination);
    // The third party's reply comes first and is passed over; the target's own ends the ping.
    const auto outcome = engine->ping(destinationAddress, 3.0);
    ASSERT_TRUE(outcome.isReply()) << outcome;
    EXPECT_EQ(outcome.responder(), destinationAddress);
    EXPECT_GE(*outcome.rttMs(), 300.0);
    // Too late for this one: it times out, and the answer that comes after finds nobody.
    EXPECT_EQ(engine->ping(destinationAddress, 0.1), ICMPOutcome::timeout());
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(engine->ping(routerAddress, 3.0).isReply());
}

TEST_F(ICMPRouted, BroadcastTargetTakesAnyResponder) {
    testnet::setSysctl(router, "net/ipv4/icmp_echo_ignore_broadcasts", "0");
    std::unique_ptr<ICMPEngine> bound;
    {
        testnet::InNamespace in(host);
        bound = std::make_unique<ICMPEngine>(indexOf(host, "h0"));
    }
    const auto outcome = bound->ping(IPv4Address::broadcast, 3.0);
    ASSERT_TRUE(outcome.isReply()) << outcome;
    EXPECT_EQ(outcome.responder(), routerAddress);
}

TEST_F(ICMPRouted, BoundToTheInterface) {
    std::unique_ptr<ICMPEngine> bound;
    const auto index = indexOf(host, "h0");
    {
        testnet::InNamespace in(host);
        bound = std::make_unique<ICMPEngine>(index);
    }
    EXPECT_EQ(bound->interfaceIndex(), index);
    EXPECT_TRUE(bound->ping(destinationAddress, 3.0).isReply());
}

}  // namespace
}  // namespace kestrava
