#include "LanCore/Tools/ReverseDNS.hpp"
#include "Support/NetworkNamespace.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Tests that need a resolver of their own run as ReverseDNSChild tests in a
// process of their own: fork, then exec of this program, so that the child
// starts with one thread, as any program does. Before the exec the child
// enters a private mount namespace with a file bound over a system one, and
// the test's network namespace.
constexpr const char* childVariable = "KESTRAVA_REVERSE_DNS_CHILD";
constexpr int doneDescriptor = 100;  // where a child tells that its test body ended

struct ChildRun {
    bool noMountNamespace = false;
    int exitStatus = -1;                           // -1: it did not exit by itself within the bound
    std::optional<Clock::duration> exitAfterDone;  // from "done" to the end of the process
};

ChildRun runChild(const std::string& test, const std::string& ns, const std::string& file, const std::string& over) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=ReverseDNSChild." + test;
    std::vector<std::string> variables{std::string(childVariable) + "=1"};
    // The child writes no test report over the parent's.
    for (char** e = environ; *e; ++e)
        if (const std::string_view v(*e);
            !v.starts_with(std::string(childVariable) + "=") && !v.starts_with("GTEST_OUTPUT="))
            variables.emplace_back(v);
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const int netns = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    int done[2];
    if (netns < 0 || ::pipe2(done, O_CLOEXEC) != 0) throw std::runtime_error("cannot prepare the child");

    // After fork only system calls until the exec: other threads may hold any lock.
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0 ||
            ::mount(file.c_str(), over.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(10);
        if (::setns(netns, CLONE_NEWNET) != 0 || ::dup2(done[1], doneDescriptor) < 0) ::_exit(11);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(12);
    }
    ::close(netns);
    ::close(done[1]);
    ChildRun run;
    std::optional<Clock::time_point> doneAt;
    pollfd p{done[0], POLLIN, 0};
    char byte = 0;
    if (::poll(&p, 1, 30'000) > 0 && ::read(done[0], &byte, 1) == 1) doneAt = Clock::now();
    ::close(done[0]);
    int status = 0;
    const auto giveUp = Clock::now() + 30s;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < giveUp) ::usleep(2'000);
    const auto endAt = Clock::now();
    if (ended != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return run;
    }
    if (!WIFEXITED(status)) return run;
    run.exitStatus = WEXITSTATUS(status);
    run.noMountNamespace = run.exitStatus == 10;
    if (doneAt) run.exitAfterDone = endAt - *doneAt;
    return run;
}

// The steps of a child's test that run in the child process only.
class ReverseDNSChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv(childVariable))
            GTEST_SKIP() << "runs in a process of its own, started by a ReverseDNSIsolated test";
    }
    static void tellDone() {
        const char byte = 1;
        ASSERT_EQ(::write(doneDescriptor, &byte, 1), 1);
    }
};

// The lookup threads of this process, by the name they give themselves.
int lookupThreads() {
    int count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "kestrava.dns") ++count;
    }
    return count;
}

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

TEST_F(ReverseDNSIsolated, LimitWinsOverASlowServerAndExitDoesNotWaitForIt) {
    // A name server whose questions are silently dropped by the next hop; the
    // child sees it through a resolv.conf of its own.
    const auto drop = spaces.add("drop");
    testnet::Namespaces::link(ns, "v0", "10.63.0.1/24", drop, "v1", "10.63.0.2/24");
    testnet::must({"ip", "-n", ns, "route", "add", "default", "via", "10.63.0.2"});
    const std::string conf = std::string(::testing::TempDir()) + "kestrava-resolv-" + std::to_string(::getpid());
    std::ofstream(conf) << "nameserver 10.64.0.53\noptions timeout:5 attempts:1\n";
    const ChildRun run = runChild("SlowServer", ns, conf, "/etc/resolv.conf");
    std::remove(conf.c_str());
    if (run.noMountNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(run.exitStatus, 0) << "the child's test failed (its output is above), or it did not end";
    ASSERT_TRUE(run.exitAfterDone) << "the child's test did not reach its end";
    // Its lookups still wait for the server for seconds: the exit did not.
    EXPECT_LT(*run.exitAfterDone, 2500ms);
}

TEST_F(ReverseDNSChild, SlowServer) {
    const IPv4Address unknown(10, 62, 0, 77);
    const auto start = Clock::now();
    EXPECT_EQ(ReverseDNS::name(unknown, 200ms), std::nullopt);
    EXPECT_LT(Clock::now() - start, 1500ms);
    // More callers than places: the lookups that outlast their limit never
    // take more than their places, and a caller without one gets no answer.
    int most = 0;
    auto slowest = Clock::duration::zero();
    for (int i = 0; i < 3 * ReverseDNS::maximumLookups; ++i) {
        const auto asked = Clock::now();
        EXPECT_EQ(ReverseDNS::name(unknown, 20ms), std::nullopt);
        slowest = std::max(slowest, Clock::now() - asked);
        most = std::max(most, lookupThreads());
    }
    EXPECT_LT(slowest, 1s);
    EXPECT_LE(most, ReverseDNS::maximumLookups);
    // The server really is slow: every place is still held by a lookup waiting for it.
    const auto until = Clock::now() + 2s;
    while (lookupThreads() < ReverseDNS::maximumLookups && Clock::now() < until) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(lookupThreads(), ReverseDNS::maximumLookups);
    tellDone();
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
    const ChildRun run = runChild("HostsFile", ns, file.hosts().string(), "/etc/hosts");
    if (run.noMountNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(run.exitStatus, 0) << "the child's test failed (its output is above), or it did not end";
    // The machine's own hosts file never had the name.
    testnet::InNamespace in(ns);
    EXPECT_EQ(ReverseDNS::name(IPv4Address(10, 62, 0, 77), 2s), std::nullopt);
}

TEST_F(ReverseDNSChild, HostsFile) {
    EXPECT_EQ(ReverseDNS::name(IPv4Address(10, 62, 0, 77), 5s), "impressora.lab");
    // Not in the file, and no name server reachable from the namespace.
    const auto start = Clock::now();
    EXPECT_EQ(ReverseDNS::name(IPv4Address(10, 62, 0, 78), 1s), std::nullopt);
    EXPECT_LT(Clock::now() - start, 1500ms);
}

}  // namespace
}  // namespace kestrava
