#pragma once
// Drops a capability from the calling thread's effective set for a scope, so
// a test running as root can meet what an ordinary user meets. Capabilities
// are per thread on Linux: threads started meanwhile keep the reduced set.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace kestrava::testnet {

class WithoutCapability {
public:
    explicit WithoutCapability(int capability) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, saved_) != 0) throw std::runtime_error("capget failed");
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[capability / 32].effective &= ~(1u << (capability % 32));
        if (::syscall(SYS_capset, &header, reduced) != 0) throw std::runtime_error("capset failed");
    }
    ~WithoutCapability() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        (void)::syscall(SYS_capset, &header, saved_);
    }
    WithoutCapability(const WithoutCapability&) = delete;
    WithoutCapability& operator=(const WithoutCapability&) = delete;

private:
    __user_cap_data_struct saved_[2]{};
};

}  // namespace kestrava::testnet
