// AtomicFile when the system refuses to flush the file to disk. fsync is
// replaced for this test binary; it passes through unless a test arms it.
#include "Platform/AtomicFile.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace {

std::atomic<bool> failSync{false};

std::size_t openDescriptors() {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
    return n;
}

}  // namespace

extern "C" int fsync(int fd) {
    if (failSync.load()) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace kestrava {
namespace {

TEST(AtomicFile, AFailedSyncClosesTheTemporaryFileAndKeepsTheOldOne) {
    testing::TempFolder dir;
    const auto file = dir / "a.json";
    AtomicFile::write(file, "old");
    const std::size_t before = openDescriptors();
    failSync = true;
    for (int i = 0; i < 20; ++i) {
        try {
            AtomicFile::write(file, "new");
            ADD_FAILURE() << "a failed sync was reported as written";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EIO);
        }
    }
    failSync = false;
    // Twenty failures leave no descriptor open and no temporary file behind.
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(AtomicFile::read(file), "old");
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace kestrava
