#include "ProbeServer/Server/LoadCapacity.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sys/resource.h>

namespace kestrava {

namespace {
constexpr std::int64_t floorLimit = 10'240;

std::string procPath(const std::string& name) {
    if (name == "kern.maxfilesperproc") return "/proc/sys/fs/nr_open";
    if (name == "kern.ipc.somaxconn") return "/proc/sys/net/core/somaxconn";
    std::string path = "/proc/sys/";
    for (char c : name) path += c == '.' ? '/' : c;
    return path;
}
}  // namespace

std::optional<std::int64_t> LoadCapacity::sysctlInt(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos)
        return std::nullopt;
    std::ifstream file(procPath(name));
    std::string text;
    if (!(file >> text)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::int64_t LoadCapacity::raiseDescriptorLimit() {
    rlimit limits{};
    if (::getrlimit(RLIMIT_NOFILE, &limits) != 0) return floorLimit;
    const std::optional<std::int64_t> perProcess = sysctlInt("kern.maxfilesperproc");
    const std::int64_t wanted = perProcess && *perProcess > floorLimit ? *perProcess : floorLimit;
    const auto asInt = [](rlim_t value) {
        return value == RLIM_INFINITY || value > static_cast<rlim_t>(INT64_MAX) ? INT64_MAX
                                                                                : static_cast<std::int64_t>(value);
    };
    const std::int64_t target = std::min(wanted, asInt(limits.rlim_max));
    if (asInt(limits.rlim_cur) < target) {
        rlimit raised = limits;
        raised.rlim_cur = static_cast<rlim_t>(target);
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
            const std::int64_t second = std::min(target, floorLimit);
            if (second > asInt(limits.rlim_cur)) {
                raised.rlim_cur = static_cast<rlim_t>(second);
                (void)::setrlimit(RLIMIT_NOFILE, &raised);
            }
        }
        (void)::getrlimit(RLIMIT_NOFILE, &limits);
    }
    return std::min(wanted, asInt(limits.rlim_cur));
}

}  // namespace kestrava
