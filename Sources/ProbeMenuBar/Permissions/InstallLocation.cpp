#include "ProbeMenuBar/Permissions/InstallLocation.hpp"

#include <system_error>

namespace kestrava {

bool InstallLocation::isInApplications(const std::filesystem::path& executable) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(executable, error);
    std::string path = (error ? executable : resolved).string();
    for (auto prefix : installedPrefixes)
        if (path.starts_with(prefix)) return true;
    return false;
}

bool InstallLocation::isInBuildTree(const std::filesystem::path& executable) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(executable, error);
    std::filesystem::path folder = (error ? executable : resolved).parent_path();
    for (int depth = 0; depth < 8 && !folder.empty(); ++depth) {
        if (std::filesystem::exists(folder / "CMakeCache.txt", error)) return true;
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return false;
}

std::string InstallLocation::notInstalledMessage(const std::filesystem::path& executable) {
    if (isInBuildTree(executable))
        return "O Kestrava Probe está rodando da pasta de compilação. Instale-o em /usr ou /opt e abra de novo.";
    return "O Kestrava Probe está rodando fora de /usr e /opt. Instale-o lá e abra de novo.";
}

}  // namespace kestrava
