// Looking up a host behind a name server that takes every question and never
// answers. The server and every question stay inside a network namespace of
// the test's own with only loopback.
#include "Platform/UniqueFd.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/HTTP/HTTPConnection.hpp"
#include "SpeedTest/HTTP/HostLookup.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"
#include "Support/NetworkNamespace.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far longer than any wait below: a caller that waited for the resolver
// would show.
constexpr auto resolverPatience = 20s;
constexpr const char* silentName = "sem-resposta.kestrava.test";

class SilentNameServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
        ns_ = spaces_.add("dns");
        conf_ = std::string(::testing::TempDir()) + "kestrava-resolv-" + std::to_string(::getpid());
        std::ofstream(conf_) << "nameserver 127.0.0.1\noptions timeout:" << resolverPatience.count() << " attempts:1\n";
    }
    void TearDown() override {
        if (!conf_.empty()) std::remove(conf_.c_str());
    }

    // Runs body on a thread of its own, which (with the lookup threads it
    // starts) sees the namespace and a resolv.conf naming the silent server
    // on 127.0.0.1:53 there; the rest of the process keeps the machine's. The
    // number of questions the server got is returned; -1 when this machine
    // gives no private mount namespace.
    int withSilentServer(const std::function<void()>& body) {
        int questions = -1;
        std::thread([&] {
            // Also the mounts of the thread's own; none leaks back to the machine's.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0 ||
                ::mount(conf_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
                return;
            testnet::InNamespace in(ns_);
            UniqueFd server(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(53);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ADD_FAILURE() << "cannot take port 53 in the namespace";
                return;
            }
            body();
            questions = 0;
            char datagram[512];
            while (::recv(server.get(), datagram, sizeof datagram, MSG_DONTWAIT) > 0) ++questions;
        }).join();
        return questions;
    }

    testnet::Namespaces spaces_;
    std::string ns_;
    std::string conf_;
};

HTTPConnection::Options patient() {
    HTTPConnection::Options options;
    options.connectTimeout = 30;
    return options;
}

TEST_F(SilentNameServer, CancelledOrTimedOutLookupReturnsWithoutWaitingForTheResolver) {
    const std::string label = std::string(silentName) + ":80";
    const int questions = withSilentServer([&] {
        // Cancelled from another thread while the resolver waits.
        HTTPConnection cancelled(HTTPEndpoint{silentName, 80, false, false}, NetworkRoute{}, patient());
        std::thread canceller([&] {
            std::this_thread::sleep_for(200ms);
            cancelled.cancel();
        });
        auto start = Clock::now();
        EXPECT_THROW(cancelled.connect(), CancellationError);
        canceller.join();
        EXPECT_LT(Clock::now() - start, 3s);

        // The connection's own time limit (whole seconds: 1).
        auto options = patient();
        options.connectTimeout = 0.3;
        HTTPConnection timing(HTTPEndpoint{silentName, 80, false, false}, NetworkRoute{}, options);
        start = Clock::now();
        try {
            timing.connect();
            ADD_FAILURE() << "connected to a name that has no address";
        } catch (const NetworkFailure& failure) {
            EXPECT_EQ(failure, NetworkFailure::timeout(label)) << failure.what();
        }
        EXPECT_GE(Clock::now() - start, 950ms);
        EXPECT_LT(Clock::now() - start, 4s);

        // The lookups given up on still wait for the server; another one,
        // answered from the hosts file, does not wait for them.
        start = Clock::now();
        const auto local = detail::HostLookup::resolve("localhost", 8080, UptimeClock::now() + std::chrono::seconds(10),
                                                       [] { return false; });
        EXPECT_EQ(local.outcome, detail::HostLookup::Outcome::found);
        ASSERT_FALSE(local.addresses.empty());
        EXPECT_EQ(ntohl(local.addresses[0].sin_addr.s_addr), INADDR_LOOPBACK);
        EXPECT_EQ(ntohs(local.addresses[0].sin_port), 8080);
        EXPECT_LT(Clock::now() - start, 3s);
    });
    if (questions < 0) GTEST_SKIP() << "no private mount namespace here";
    // Both names really went to the silent server.
    EXPECT_GE(questions, 2);
}

}  // namespace
}  // namespace kestrava
