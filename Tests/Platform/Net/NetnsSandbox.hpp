#pragma once
// A network namespace of the test's own, removed with the object (also when
// the test fails). Readers run inside it on a thread that joined it (netlink
// only) or in a forked child that also mounts the namespace's own /sys.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Support/NetworkNamespace.hpp"

namespace kestrava::testing {

class NetnsSandbox {
public:
    // Empty when namespaces can be used here, else the reason to skip.
    static std::string unavailableReason() {
        if (::geteuid() != 0) return "needs root to create a network namespace";
        static const std::string reason = [] {
            removeLeftovers();
            NetnsSandbox probe;
            return probe.ok_ ? std::string() : std::string("ip netns add failed: no network namespaces here");
        }();
        return reason;
    }

    NetnsSandbox() {
        static std::atomic<int> counter{0};
        name_ = "kvtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        run({"ip", "netns", "del", name_}, true);
        ok_ = run({"ip", "netns", "add", name_});
        if (ok_) ip({"link", "set", "lo", "up"});
    }
    ~NetnsSandbox() {
        if (ok_) run({"ip", "netns", "del", name_}, true);
    }
    NetnsSandbox(const NetnsSandbox&) = delete;
    NetnsSandbox& operator=(const NetnsSandbox&) = delete;

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }
    std::string path() const { return "/run/netns/" + name_; }

    // "ip -n <ns> args…"
    bool ip(std::vector<std::string> args) {
        args.insert(args.begin(), {"ip", "-n", name_});
        return run(args);
    }

    // Runs f on a thread that joined the namespace (netlink sees it; /sys does not).
    template <typename F>
    void inThread(F f) {
        std::thread t([&] {
            const int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
                if (fd >= 0) ::close(fd);
                return;
            }
            ::close(fd);
            f();
        });
        t.join();
    }

    // Runs f in a forked child inside the namespace, with a private mount
    // namespace whose /sys is the namespace's own and with optional files
    // bound over system ones (source, target). Returns f's text; nothing when
    // the child failed or took longer than the limit.
    std::optional<std::string> inChild(const std::function<std::string()>& f,
                                       std::vector<std::pair<std::string, std::string>> binds = {},
                                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            return std::nullopt;
        }
        if (pid == 0) {
            ::close(pipeFds[0]);
            const int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(2);
            if (::unshare(CLONE_NEWNS) != 0) ::_exit(3);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(4);
            (void)::umount2("/sys", MNT_DETACH);
            if (::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) ::_exit(5);
            for (const auto& [source, target] : binds)
                if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(6);
            const std::string out = f();
            std::size_t written = 0;
            while (written < out.size()) {
                const ssize_t n = ::write(pipeFds[1], out.data() + written, out.size() - written);
                if (n <= 0) ::_exit(7);
                written += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool timedOut = false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timedOut = true;
                break;
            }
            pollfd p{pipeFds[0], POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                timedOut = true;
                break;
            }
            char buffer[4096];
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipeFds[0]);
        if (timedOut) ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return out;
    }

private:
    // Namespaces of earlier runs that died before their clean-up.
    static void removeLeftovers() {
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/run/netns", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!name.starts_with("kvtest-")) continue;
            const auto dash = name.find('-', 7);
            const pid_t owner = static_cast<pid_t>(std::atol(name.substr(7, dash - 7).c_str()));
            if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) run({"ip", "netns", "del", name}, true);
        }
    }

    // Its standard output stays the test's; its errors too unless quiet.
    static bool run(const std::vector<std::string>& args, bool quiet = false) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const pid_t pid = testnet::start(args, &actions);
        posix_spawn_file_actions_destroy(&actions);
        return testnet::finish(pid) == 0;
    }

    std::string name_;
    bool ok_ = false;
};

}  // namespace kestrava::testing

#define KESTRAVA_REQUIRE_NETNS()                                                        \
    do {                                                                                \
        const std::string why = ::kestrava::testing::NetnsSandbox::unavailableReason(); \
        if (!why.empty()) GTEST_SKIP() << why;                                          \
    } while (false)
