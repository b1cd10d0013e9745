#pragma once
// A host name of this thread's own, which the probes it starts announce as
// their name: a name of any length without touching this computer's.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace kestrava::testing {

// This thread, and the probes it starts while this lives, under a host name
// of their own, which the probes announce as their name (root only: a UTS
// namespace of their own). The thread's own namespace comes back at the end,
// so later tests keep this computer's name.
class OwnHostName {
public:
    explicit OwnHostName(const std::string& name) {
        if (::geteuid() != 0) {
            error = "a host name of its own needs root (unshare CLONE_NEWUTS)";
            return;
        }
        home_ = ::open("/proc/thread-self/ns/uts", O_RDONLY | O_CLOEXEC);
        if (home_ < 0 || ::unshare(CLONE_NEWUTS) != 0 || ::sethostname(name.data(), name.size()) != 0)
            error = std::strerror(errno);
    }
    ~OwnHostName() {
        if (home_ < 0) return;
        if (::setns(home_, CLONE_NEWUTS) != 0) ADD_FAILURE() << "this computer's host name is not back";
        ::close(home_);
    }
    OwnHostName(const OwnHostName&) = delete;
    OwnHostName& operator=(const OwnHostName&) = delete;

    std::string error;  // empty when the name holds

private:
    int home_ = -1;
};

}  // namespace kestrava::testing
