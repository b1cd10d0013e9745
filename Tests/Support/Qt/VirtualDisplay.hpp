#pragma once
// An X server of the test binary's own (Xvfb), for keyboard walks that need
// real focus and a real window system (xcb). Linking a walk to this file starts
// the server before the binary's QApplication; listing the tests starts nothing.
#include <string>
#include <sys/types.h>

namespace kestrava::test {

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when no server could be started.
    const std::string& name() const { return name_; }
    // The binary's display.
    static const VirtualDisplay& shared();
    // Whether the widgets run on it; a walk skips otherwise.
    static bool running();

private:
    pid_t pid_ = 0;
    std::string name_;
};

}  // namespace kestrava::test
