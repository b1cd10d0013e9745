#pragma once
#include "Platform/UniqueFd.hpp"

#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace kestrava {

// One running copy of the tray application per user: an exclusive flock on
// a lock file, held for the life of the object (the kernel drops it when the
// process ends, however it ends). The holder writes its pid into the file so
// that a second copy can name it.
class SingleInstanceLock {
public:
    // $XDG_RUNTIME_DIR/kestrava-probe.lock, else the settings folder's probe.lock.
    static std::filesystem::path defaultPath();

    explicit SingleInstanceLock(std::filesystem::path path);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this object now holds the lock (or already did). False when
    // another copy holds it; holderPid() then names it when it can. A lock
    // file that cannot be opened at all lets the copy run (true): a probe
    // that refuses to start is worse than two probes.
    bool acquire();
    bool held() const noexcept { return fd_.valid() && held_; }
    std::optional<pid_t> holderPid() const noexcept { return holder_; }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
    UniqueFd fd_;
    bool held_ = false;
    std::optional<pid_t> holder_;
};

}  // namespace kestrava
