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

}  // namespace kestrava
