#pragma once
// Network namespaces for tests that need more than loopback: created by the
// test, entered by one thread at a time, removed when the test ends (also
// when it fails). Needs root; tests skip with a reason otherwise.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kestrava::testnet {

// Starts a program without a shell; its process id, -1 when it could not start.
inline pid_t start(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Waits for a started program; its exit status, -1 when it did not start or exit.
inline int finish(pid_t pid) {
    if (pid < 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program without a shell, its output thrown away; its exit status
// (-1 when it could not run).
inline int run(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = start(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return finish(pid);
}

inline void must(const std::vector<std::string>& args) {
    if (run(args) != 0) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        throw std::runtime_error("command failed: " + line);
    }
}

// A program's standard output (no shell; its errors thrown away).
inline std::string output(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = start(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (pid >= 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
        finish(pid);
    }
    ::close(fds[0]);
    return out;
}

// Empty when namespaces can be used here, else why not.
inline std::string unavailableReason() {
    if (::geteuid() != 0) return "needs root to create network namespaces";
    if (run({"ip", "-V"}) != 0) return "the ip tool (iproute2) is missing";
    return {};
}

// "ip -n <ns> -o link show dev <interface>" reports the link as up within
// about five seconds. Until the kernel has marked a link up, what is sent on
// it may be dropped.
inline bool cameUp(const std::string& ns, const std::string& interface) {
    for (int i = 0; i < 500; ++i) {
        if (output({"ip", "-n", ns, "-o", "link", "show", "dev", interface}).find("state UP") != std::string::npos)
            return true;
        ::usleep(10'000);
    }
    return false;
}

// Enters a network namespace on the calling thread; the previous one comes
// back at destruction. Sockets and threads created meanwhile stay in it.
class InNamespace {
public:
    explicit InNamespace(const std::string& name) {
        previous_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (previous_ < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
            if (target >= 0) ::close(target);
            if (previous_ >= 0) ::close(previous_);
            throw std::runtime_error("cannot enter namespace " + name);
        }
        ::close(target);
    }
    ~InNamespace() {
        ::setns(previous_, CLONE_NEWNET);
        ::close(previous_);
    }
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;

private:
    int previous_ = -1;
};

// Writes a sysctl of the namespace (the /proc/sys/net files follow the
// opening thread's namespace).
inline void setSysctl(const std::string& ns, const std::string& path, const std::string& value) {
    InNamespace in(ns);
    std::ofstream file("/proc/sys/" + path);
    file << value;
    file.close();
    if (!file) throw std::runtime_error("cannot set " + path);
}

// Namespaces named after this process, removed (with their veths and
// nftables tables) at destruction, also when the test fails.
class Namespaces {
public:
    Namespaces() = default;
    ~Namespaces() {
        for (auto it = names_.rbegin(); it != names_.rend(); ++it) run({"ip", "netns", "delete", *it});
    }
    Namespaces(const Namespaces&) = delete;
    Namespaces& operator=(const Namespaces&) = delete;

    // A new namespace with loopback up.
    std::string add(const std::string& role) {
        static std::atomic<int> counter{0};
        const std::string name = "kv" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + role;
        must({"ip", "netns", "add", name});
        names_.push_back(name);
        must({"ip", "-n", name, "link", "set", "lo", "up"});
        return name;
    }

    // A veth pair between two namespaces, each end with its address (CIDR) and up.
    static void link(const std::string& nsA, const std::string& ifA, const std::string& cidrA, const std::string& nsB,
                     const std::string& ifB, const std::string& cidrB) {
        must({"ip", "-n", nsA, "link", "add", ifA, "type", "veth", "peer", "name", ifB, "netns", nsB});
        must({"ip", "-n", nsA, "addr", "add", cidrA, "dev", ifA});
        must({"ip", "-n", nsB, "addr", "add", cidrB, "dev", ifB});
        must({"ip", "-n", nsA, "link", "set", ifA, "up"});
        must({"ip", "-n", nsB, "link", "set", ifB, "up"});
        waitUntilUp(nsA, ifA);
        waitUntilUp(nsB, ifB);
    }

    static void waitUntilUp(const std::string& ns, const std::string& interface) {
        if (!cameUp(ns, interface)) throw std::runtime_error("link " + interface + " did not come up");
    }

    static void allowPing(const std::string& ns) { setSysctl(ns, "net/ipv4/ping_group_range", "0 2147483647"); }

    // Loads an nftables rule set into the namespace (written to `file` first).
    static void nft(const std::string& ns, const std::string& rules, const std::string& file) {
        {
            std::ofstream out(file);
            out << rules;
        }
        must({"ip", "netns", "exec", ns, "nft", "-f", file});
    }

private:
    std::vector<std::string> names_;
};

}  // namespace kestrava::testnet
