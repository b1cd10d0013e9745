#include "VirtualDisplay.hpp"

#include <QGuiApplication>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kestrava::test {
namespace {

// Built during static initialisation, so before the QApplication of the test
// environment picks its platform.
const VirtualDisplay display;

}  // namespace

VirtualDisplay::VirtualDisplay() {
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

VirtualDisplay::~VirtualDisplay() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

const VirtualDisplay& VirtualDisplay::shared() { return display; }

bool VirtualDisplay::running() {
    return !display.name().empty() && QGuiApplication::platformName() == QStringLiteral("xcb");
}

}  // namespace kestrava::test
