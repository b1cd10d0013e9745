#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include "Platform/Power/LogindSleepInhibitor.hpp"

namespace kestrava {
namespace {

int openDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    int n = 0;
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++n;
    ::closedir(dir);
    return n;
}

// Whatever the machine has (logind or not), a lock is handed out, and
// releasing it leaves no descriptor behind.
TEST(LogindSleepInhibitorTest, HandsOutALockAndReleasesItsDescriptor) {
    LogindSleepInhibitor inhibitor;
    const int before = openDescriptors();
    {
        auto token = inhibitor.begin("Bombardeio em andamento");
        ASSERT_NE(token, nullptr);
        if (::access("/run/dbus/system_bus_socket", F_OK) != 0) EXPECT_EQ(openDescriptors(), before);
    }
    EXPECT_EQ(openDescriptors(), before);
    if (::access("/run/dbus/system_bus_socket", F_OK) != 0)
        EXPECT_EQ(LogindSleepInhibitor::inhibit("Kestrava", "teste"), -1) << "no system bus, no lock";
}

}  // namespace
}  // namespace kestrava
