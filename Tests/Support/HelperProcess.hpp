#pragma once
// A program a test binary starts beside itself (an X server, a session bus).
// Its output goes to /dev/null and it is told to end when the test process
// ends, however that ends: a test that crashes or aborts leaves nothing
// behind that holds the test runner's output pipe open, which would make the
// runner wait for its time-out instead of reporting the crash.
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrava::test {

class HelperProcess {
public:
    HelperProcess() = default;
    // argv[0] is the program's path; keepFd (when not -1) stays open in it.
    HelperProcess(const std::vector<std::string>& argv, int keepFd = -1) {
        std::vector<char*> raw;
        std::vector<std::string> args = argv;
        for (auto& a : args) raw.push_back(a.data());
        raw.push_back(nullptr);
        const pid_t parent = ::getpid();
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls until exec.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        if (null >= 0) ::close(null);
        if (pid_ < 0) pid_ = 0;
    }
    ~HelperProcess() { stop(); }
    HelperProcess(HelperProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = 0; }
    HelperProcess& operator=(HelperProcess&& other) noexcept {
        if (this != &other) {
            stop();
            pid_ = other.pid_;
            other.pid_ = 0;
        }
        return *this;
    }

    bool running() const { return pid_ > 0; }

    // SIGTERM, then SIGKILL when it has not gone within two seconds.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return;
            }
            ::usleep(10'000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

// The first line the helper writes on fd (its read end), up to timeoutMs;
// empty when nothing came.
inline std::string readLine(int fd, int timeoutMs) {
    std::string line;
    for (int waited = 0; waited < timeoutMs;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0) break;
        if (ready == 0) {
            waited += 100;
            continue;
        }
        char c = 0;
        if (::read(fd, &c, 1) <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

}  // namespace kestrava::test
