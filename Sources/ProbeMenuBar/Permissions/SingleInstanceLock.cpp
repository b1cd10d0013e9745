#include "ProbeMenuBar/Permissions/SingleInstanceLock.hpp"

#include "Platform/Folders.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace kestrava {

std::filesystem::path SingleInstanceLock::defaultPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / "kestrava-probe.lock";
    return Folders::config() / "probe.lock";
}

SingleInstanceLock::SingleInstanceLock(std::filesystem::path path) : path_(std::move(path)) {}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ && held_) {
        // Leave no stale pid behind for the next copy to name.
        if (::ftruncate(fd_.get(), 0) != 0) {}
    }
}

bool SingleInstanceLock::acquire() {
    if (held_) return true;
    if (!fd_) {
        std::error_code error;
        std::filesystem::create_directories(path_.parent_path(), error);
        fd_.reset(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd_) return true;
    }
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        holder_.reset();
        char buffer[32] = {};
        ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer - 1, 0);
        if (n > 0) {
            pid_t pid = 0;
            std::string_view text(buffer, static_cast<std::size_t>(n));
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
            if (ec == std::errc() && end == text.data() + text.size() && pid > 0) holder_ = pid;
        }
        return false;
    }
    held_ = true;
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_.get(), 0) == 0) {
        ssize_t written = ::pwrite(fd_.get(), pid.data(), pid.size(), 0);
        (void)written;
    }
    return true;
}

}  // namespace kestrava
