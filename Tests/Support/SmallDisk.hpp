#pragma once
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

#include "Support/TempFolder.hpp"

namespace kestrava::testing {

// A small tmpfs that a test fills and frees, mounted in a mount namespace of
// one thread's own: the body runs on that thread and the mount goes with it,
// so nothing outside the test ever sees it. Needs root.
class SmallDisk {
public:
    // Runs body(folder) with a tmpfs of `bytes` mounted at folder. Returns ""
    // when it ran, else why it could not (for GTEST_SKIP).
    static std::string run(std::size_t bytes, const std::function<void(const std::filesystem::path&)>& body) {
        TempFolder mountPoint;
        std::string why;
        std::thread worker([&] {
            if (::unshare(CLONE_NEWNS) != 0) {
                why = std::string("no private mount namespace (root needed): ") + std::strerror(errno);
                return;
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                why = std::string("mounts cannot be made private: ") + std::strerror(errno);
                return;
            }
            const std::string options = "size=" + std::to_string(bytes);
            if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
                why = std::string("no tmpfs: ") + std::strerror(errno);
                return;
            }
            body(mountPoint.path());
            (void)::umount2(mountPoint.path().c_str(), MNT_DETACH);
        });
        worker.join();
        return why;
    }

    // Takes all the space left with one file.
    static void fill(const std::filesystem::path& folder) {
        const int fd = ::open(filler(folder).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return;
        const std::string block(4096, 'f');
        for (std::size_t size = block.size(); size > 0; size /= 2)
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {}
        ::close(fd);
    }
    // Gives the space back.
    static void free(const std::filesystem::path& folder) {
        std::error_code ec;
        std::filesystem::remove(filler(folder), ec);
    }

private:
    static std::filesystem::path filler(const std::filesystem::path& folder) { return folder / ".filler"; }
};

}  // namespace kestrava::testing
