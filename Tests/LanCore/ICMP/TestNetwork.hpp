#pragma once
// Network namespaces for tests that need more than loopback: created by the
// test, entered by one thread at a time, removed when the test ends (also
// when it fails). Needs root; tests skip with a reason otherwise.

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrava::testnet {

// Runs a program without a shell; returns its exit status (-1 when it could not run).
inline int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void must(const std::vector<std::string>& args) {
    if (run(args) != 0) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        throw std::runtime_error("command failed: " + line);
    }
}

// Empty when namespaces can be used here, else why not.
inline std::string unavailableReason() {
    if (::geteuid() != 0) return "needs root to create network namespaces";
    if (run({"ip", "-V"}) != 0) return "the ip tool (iproute2) is missing";
    return {};
}

// Enters a network namespace on the calling thread; the previous one comes
// back at destruction. Sockets keep the namespace they were created in.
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

// Namespaces named after this process, removed at destruction.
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
        // Until the kernel has marked the link up, what is sent on it may be dropped.
        waitUntilUp(nsA, ifA);
        waitUntilUp(nsB, ifB);
    }

    static void waitUntilUp(const std::string& ns, const std::string& interface) {
        for (int i = 0; i < 500; ++i) {
            if (operState(ns, interface) == "up") return;
            ::usleep(10'000);
        }
        throw std::runtime_error("link " + interface + " did not come up");
    }

    static std::string operState(const std::string& ns, const std::string& interface) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return {};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[1], 1);
            ::close(pipeFds[0]);
            ::execlp("ip", "ip", "-n", ns.c_str(), "-o", "link", "show", "dev", interface.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        std::string out;
        char chunk[512];
        ssize_t n;
        while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        int status;
        ::waitpid(pid, &status, 0);
        return out.find("state UP") != std::string::npos ? "up" : "down";
    }

    static void allowPing(const std::string& ns) { setSysctl(ns, "net/ipv4/ping_group_range", "0 2147483647"); }

private:
    std::vector<std::string> names_;
};

}  // namespace kestrava::testnet
