#pragma once
// A session bus and runtime folder of the test binary's own, so that what Qt
// and the desktop libraries ask of the session (accessibility, desktop
// settings, a file manager) never depends on the caller's desktop. Without a
// bus address the system bus library launches one itself: it forks from Qt's
// bus thread while the test's other threads run, waits on the child's output
// without a time limit, and leaks a buffer that the leak checker reports.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "Support/HelperProcess.hpp"

namespace kestrava::test {

class PrivateSessionBus {
public:
    // Starts the bus and exports its address and the runtime folder to this
    // process (and what it starts) only.
    PrivateSessionBus() {
        char pattern[] = "/tmp/kestrava-session.XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        // Should no bus start, an address nobody listens on still keeps the
        // library from launching one of its own.
        address_ = "unix:path=" + (folder_ / "no-bus").string();
        const std::filesystem::path config = folder_ / "bus.conf";
        // No service folders: a call to a desktop service that is not there
        // fails at once instead of starting it on this private bus.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <listen>unix:dir="
                              << folder_.string()
                              << "</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n";
        const char* daemon = "/usr/bin/dbus-daemon";
        int fds[2];
        if (::access(daemon, X_OK) == 0 && ::pipe2(fds, O_CLOEXEC) == 0) {
            daemon_ = HelperProcess(
                {daemon, "--config-file=" + config.string(), "--nofork", "--print-address=" + std::to_string(fds[1])},
                fds[1]);
            ::close(fds[1]);
            const std::string printed = readLine(fds[0], 10000);
            ::close(fds[0]);
            if (!printed.empty()) {
                address_ = printed;
                started_ = true;
            }
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateSessionBus() {
        daemon_.stop();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Whether a bus answers at address() (dbus-daemon, Debian package dbus-daemon).
    bool started() const { return started_; }
    const std::string& address() const { return address_; }
    const std::filesystem::path& runtimeFolder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string address_;
    HelperProcess daemon_;
    bool started_ = false;
};

}  // namespace kestrava::test
