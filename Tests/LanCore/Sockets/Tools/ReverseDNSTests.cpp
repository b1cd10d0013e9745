#include "Support/NetworkNamespace.hpp"
#include "LanCore/Sockets/Tools/ReverseDNS.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// The lookups run in a namespace of our own with only loopback, so that a
// question that reaches DNS never leaves the machine.
class ReverseDNSIsolated : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
        ns = spaces.add("dns");
    }
    testnet::Namespaces spaces;
    std::string ns;
};

TEST_F(ReverseDNSIsolated, LoopbackHasAName) {
    testnet::InNamespace in(ns);
    const auto name = ReverseDNS::name(IPv4Address(127, 0, 0, 1), 5s);
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
    EXPECT_NE(*name, "127.0.0.1");
    EXPECT_EQ(name, ReverseDNS::lookup(IPv4Address(127, 0, 0, 1)));
}

TEST_F(ReverseDNSIsolated, UnknownAddressHasNone) {
    testnet::InNamespace in(ns);
    EXPECT_EQ(ReverseDNS::name(IPv4Address(10, 62, 0, 77), 5s), std::nullopt);
}

TEST_F(ReverseDNSIsolated, LimitWinsOverASlowServer) {
    // A name server whose questions are silently dropped by the next hop; a
    // child process sees it through a resolv.conf of its own (a private mount).
    const auto drop = spaces.add("drop");
    testnet::Namespaces::link(ns, "v0", "10.63.0.1/24", drop, "v1", "10.63.0.2/24");
    testnet::must({"ip", "-n", ns, "route", "add", "default", "via", "10.63.0.2"});
    const std::string conf = std::string(::testing::TempDir()) + "kestrava-resolv-" + std::to_string(::getpid());
    std::ofstream(conf) << "nameserver 10.64.0.53\noptions timeout:2 attempts:1\n";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            ::_exit(10);
        try {
            testnet::InNamespace in(ns);
            const auto start = std::chrono::steady_clock::now();
            const auto name = ReverseDNS::name(IPv4Address(10, 62, 0, 77), 200ms);
            const auto took = std::chrono::steady_clock::now() - start;
            if (name) ::_exit(2);
            if (took >= 1500ms) ::_exit(3);
            // The server really is slow: without a limit the answer takes its time-out.
            const auto unlimited = std::chrono::steady_clock::now();
            ReverseDNS::lookup(IPv4Address(10, 62, 0, 77));
            ::_exit(std::chrono::steady_clock::now() - unlimited >= 1s ? 0 : 4);
        } catch (...) {
            ::_exit(11);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::remove(conf.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: got a name, 3: waited for the server, 4: the server was not slow, 11: no namespace";
}

TEST_F(ReverseDNSIsolated, ZeroLimitNeverHangs) {
    testnet::InNamespace in(ns);
    for (auto limit : {0s, -1s}) {
        // Absent, unless the lookup won the race against the immediate limit.
        const auto name = ReverseDNS::name(IPv4Address(127, 0, 0, 1), limit);
        if (name) {
            EXPECT_FALSE(name->empty());
        }
    }
}

// The namespace's own hosts file, seen as `ip netns exec` shows it: written
// under /etc/netns/<name>/ and bound over /etc/hosts in a private mount
// namespace of a child process. The folder goes at the end, also on failure.
class NamespaceHostsFile {
public:
    NamespaceHostsFile(const std::string& ns, const std::string& text) : folder_("/etc/netns/" + ns) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "hosts") << text;
    }
    ~NamespaceHostsFile() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        std::filesystem::remove(folder_.parent_path(), ec);  // only when no other namespace has files there
    }
    std::filesystem::path hosts() const { return folder_ / "hosts"; }

private:
    std::filesystem::path folder_;
};

TEST_F(ReverseDNSIsolated, NamesFromTheNamespacesHostsFile) {
    NamespaceHostsFile file(ns, "127.0.0.1 localhost\n10.62.0.77 impressora.lab impressora\n");
    const std::string hosts = file.hosts().string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0 ||
            ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
            ::_exit(10);
        try {
            testnet::InNamespace in(ns);
            if (ReverseDNS::name(IPv4Address(10, 62, 0, 77), 5s) != "impressora.lab") ::_exit(2);
            // Not in the file, and no name server reachable from the namespace.
            const auto start = std::chrono::steady_clock::now();
            if (ReverseDNS::name(IPv4Address(10, 62, 0, 78), 1s)) ::_exit(3);
            if (std::chrono::steady_clock::now() - start >= 1500ms) ::_exit(4);
            ::_exit(0);
        } catch (...) {
            ::_exit(11);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2: the file's name was not found, 3: a name for an unknown address, 4: the limit was passed, 11: no namespace";
    // The machine's own hosts file never had the name.
    testnet::InNamespace in(ns);
    EXPECT_EQ(ReverseDNS::name(IPv4Address(10, 62, 0, 77), 2s), std::nullopt);
}

}  // namespace
}  // namespace kestrava
