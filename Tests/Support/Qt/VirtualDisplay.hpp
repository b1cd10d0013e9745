#pragma once
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "Support/HelperProcess.hpp"
#include "Support/PrivateSessionBus.hpp"

namespace kestrava::test {

// An X server of the binary's own, started before the QApplication so that the
// screens run on a real display (xcb) and take real keyboard focus, and beside
// it a session bus and runtime folder of its own: the test needs nothing of
// the caller's desktop session. Both stop with it. Listing the tests starts
// nothing.
class VirtualDisplay {
public:
    VirtualDisplay() {
        std::ifstream cmdline("/proc/self/cmdline");
        const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (args.find("--gtest_list_tests") != std::string::npos) return;
        const char* xvfb = "/usr/bin/Xvfb";
        if (::access(xvfb, X_OK) != 0) return;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        server_ = HelperProcess(
            {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1400x24", "-nolisten", "tcp"}, fds[1]);
        ::close(fds[1]);
        const std::string number = server_.running() ? readLine(fds[0], 10000) : std::string();
        ::close(fds[0]);
        if (number.empty()) {
            server_.stop();
            return;
        }
        name_ = ":" + number;
        bus_ = std::make_unique<PrivateSessionBus>();
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("DISPLAY", name_.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ~VirtualDisplay() {
        server_.stop();
        bus_.reset();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }
    // Whether the display's own session bus answers.
    bool hasSessionBus() const { return bus_ && bus_->started(); }

private:
    HelperProcess server_;
    std::unique_ptr<PrivateSessionBus> bus_;
    std::string name_;
};

}  // namespace kestrava::test
