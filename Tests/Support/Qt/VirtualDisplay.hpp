#pragma once
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kestrava::test {

// An X server of the binary's own, started before the QApplication so that the
// screens run on a real display (xcb) and take real keyboard focus. Listing
// the tests starts nothing.
class VirtualDisplay {
public:
    VirtualDisplay() {
        std::ifstream cmdline("/proc/self/cmdline");
        const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (args.find("--gtest_list_tests") != std::string::npos) return;
        const char* xvfb = "/usr/bin/Xvfb";
        if (::access(xvfb, X_OK) != 0) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> argv{"Xvfb", "-displayfd", fd, "-screen", "0", "1600x1400x24", "-nolisten", "tcp"};
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        if (::posix_spawn(&pid_, xvfb, nullptr, nullptr, raw.data(), environ) != 0) pid_ = 0;
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        for (int i = 0; pid_ && i < 100 && ::poll(&p, 1, 100) >= 0; ++i) {
            if (!(p.revents & POLLIN)) continue;
            char c = 0;
            if (::read(fds[0], &c, 1) <= 0 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        ::setenv("DISPLAY", name_.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

}  // namespace kestrava::test
