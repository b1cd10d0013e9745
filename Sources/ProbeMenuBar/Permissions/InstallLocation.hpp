#pragma once
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrava {

// Whether the probe runs from an installed copy (below /usr or /opt, where
// the package or "cmake --install" puts it) rather than from a build tree or
// a download folder. Security policies and the login item are written for
// the installed path, so a copy elsewhere may behave differently.
struct InstallLocation {
    InstallLocation() = delete;

    static constexpr std::array<std::string_view, 2> installedPrefixes{"/usr/", "/opt/"};

    // Symbolic links resolved first; case-sensitive prefix test.
    static bool isInApplications(const std::filesystem::path& executable);
    // The executable lies in a CMake build tree (a folder above it holds
    // CMakeCache.txt): a developer's copy rather than a download.
    static bool isInBuildTree(const std::filesystem::path& executable);
    // The message of the installation notice for a copy that is not installed.
    static std::string notInstalledMessage(const std::filesystem::path& executable);
};

}  // namespace kestrava
