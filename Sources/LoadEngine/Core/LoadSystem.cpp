#include "LoadEngine/Core/LoadSystem.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/resource.h>

#include "LoadEngine/Types/LoadLimits.hpp"

namespace kestrava::load {

namespace {

constexpr std::int64_t defaultFileCap = 10'240;

// The field-th integer of a /proc/sys file.
std::optional<std::int64_t> readProc(const std::string& path, int field) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::string word;
    for (int i = 0; i <= field; ++i)
        if (!(file >> word)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int64_t> LoadSystem::sysctlInteger(std::string_view name) {
    if (name == "kern.maxfilesperproc") return readProc("/proc/sys/fs/nr_open", 0);
    if (name == "net.inet.ip.portrange.first") return readProc("/proc/sys/net/ipv4/ip_local_port_range", 0);
    if (name == "net.inet.ip.portrange.last") return readProc("/proc/sys/net/ipv4/ip_local_port_range", 1);
    if (name.empty() || name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos ||
        name.front() == '.')
        return std::nullopt;
    std::string path = "/proc/sys/";
    for (char c : name) path += c == '.' ? '/' : c;
    return readProc(path, 0);
}

std::int64_t LoadSystem::raiseDescriptorLimit() {
    const std::int64_t cap = sysctlInteger("kern.maxfilesperproc").value_or(defaultFileCap);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return cap;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(std::max<std::int64_t>(cap, 0)));
    if (limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit.rlim_cur = wanted;
    }
    if (limit.rlim_cur > static_cast<rlim_t>(std::numeric_limits<std::int64_t>::max())) return cap;
    return std::min(static_cast<std::int64_t>(limit.rlim_cur), cap);
}

Duration LoadSystem::nanoseconds(double seconds) noexcept { return LoadLimits::nanoseconds(seconds); }

}  // namespace kestrava::load
