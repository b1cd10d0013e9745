#include "Platform/Host/HostSystem.hpp"

#include "Platform/Host/TextFile.hpp"

#include <charconv>
#include <set>
#include <sstream>
#include <sys/utsname.h>
#include <system_error>
#include <unistd.h>

namespace kestrava {

namespace {
std::optional<std::string> nonEmpty(std::string_view s) {
    s = TextFile::trim(s);
    if (s.empty()) return std::nullopt;
    return std::string(s);
}

std::optional<std::uint64_t> number(std::string_view s) {
    s = TextFile::trim(s);
    std::uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}
}  // namespace

std::optional<std::string> HostSystem::productName(const std::filesystem::path& dmi,
                                                   const std::filesystem::path& deviceTree) {
    if (auto text = TextFile::read(dmi / "product_name"))
        if (auto name = nonEmpty(TextFile::utf8BeforeZero(*text))) return name;
    if (auto bytes = TextFile::read(deviceTree / "model"))
        if (auto name = nonEmpty(TextFile::utf8BeforeZero(*bytes))) return name;
    return std::nullopt;
}

std::map<std::string, std::string> HostSystem::parseOsRelease(std::string_view text) {
    std::map<std::string, std::string> out;
    TextFile::forEachLine(text, [&](std::string_view line) {
        line = TextFile::trim(line);
        if (line.empty() || line.front() == '#') return;
        auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) return;
        std::string key(TextFile::trim(line.substr(0, eq)));
        std::string_view raw = TextFile::trim(line.substr(eq + 1));
        std::string value;
        if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
            const char quote = raw.front();
            for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
                if (raw[i] == '\\' && quote == '"' && i + 1 < raw.size()) ++i;
                value += raw[i];
            }
        } else {
            value = std::string(raw);
        }
        out[key] = value;
    });
    return out;
}

std::map<std::string, std::string> HostSystem::osRelease(const std::filesystem::path& root) {
    if (auto text = TextFile::read(root / "etc/os-release")) return parseOsRelease(*text);
    if (auto text = TextFile::read(root / "usr/lib/os-release")) return parseOsRelease(*text);
    return {};
}

std::optional<std::string> HostSystem::kernelRelease() {
    utsname u{};
    if (::uname(&u) != 0) return std::nullopt;
    return nonEmpty(u.release);
}

std::optional<std::string> HostSystem::machine() {
    utsname u{};
    if (::uname(&u) != 0) return std::nullopt;
    return nonEmpty(u.machine);
}

std::optional<std::string> HostSystem::parseCpuModel(std::string_view cpuinfo) {
    std::optional<std::string> modelName, model, hardware;
    TextFile::forEachLine(cpuinfo, [&](std::string_view line) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        auto key = TextFile::trim(line.substr(0, colon));
        auto value = nonEmpty(line.substr(colon + 1));
        if (!value) return;
        if (key == "model name" && !modelName)
            modelName = value;
        else if (key == "Model" && !model)
            model = value;
        else if (key == "Hardware" && !hardware)
            hardware = value;
    });
    if (modelName) return modelName;
    if (model) return model;
    return hardware;
}

std::optional<std::string> HostSystem::cpuModel(const std::filesystem::path& cpuinfo) {
    auto text = TextFile::read(cpuinfo);
    return text ? parseCpuModel(*text) : std::nullopt;
}

int HostSystem::onlineProcessors() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::optional<int> HostSystem::parseCpuListCount(std::string_view text) {
    text = TextFile::trim(text);
    if (text.empty()) return std::nullopt;
    int count = 0;
    while (!text.empty()) {
        auto comma = text.find(',');
        auto part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        auto dash = part.find('-');
        auto first = number(part.substr(0, dash));
        auto last = dash == std::string_view::npos ? first : number(part.substr(dash + 1));
        if (!first || !last || *last < *first) return std::nullopt;
        count += static_cast<int>(*last - *first + 1);
    }
    return count;
}

std::vector<HostSystem::CpuLevel> HostSystem::cpuLevels(const std::filesystem::path& sysDevices) {
    auto core = TextFile::read(sysDevices / "cpu_core" / "cpus");
    auto atom = TextFile::read(sysDevices / "cpu_atom" / "cpus");
    if (core && atom) {
        auto c = parseCpuListCount(*core), a = parseCpuListCount(*atom);
        if (c && a) return {{*c, std::string("Performance")}, {*a, std::string("Efficiency")}};
    }
    // Boards of unlike cores: one level per distinct capacity, fastest first.
    std::map<std::uint64_t, int, std::greater<>> byCapacity;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(sysDevices / "system" / "cpu", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 || !number(std::string_view(name).substr(3))) continue;
        auto capacity = TextFile::read(it->path() / "cpu_capacity");
        if (!capacity) return {};
        auto value = number(*capacity);
        if (!value) return {};
        ++byCapacity[*value];
    }
    if (byCapacity.size() < 2) return {};
    std::vector<CpuLevel> levels;
    levels.reserve(byCapacity.size());
    for (const auto& [capacity, count] : byCapacity) levels.push_back({count, std::nullopt});
    return levels;
}

std::optional<HostSystem::CpuTimes> HostSystem::parseProcStat(std::string_view text) {
    std::optional<CpuTimes> result;
    TextFile::forEachLine(text, [&](std::string_view line) {
        if (result || !line.starts_with("cpu ")) return;
        std::istringstream fields{std::string(line.substr(4))};
        std::uint64_t v[8] = {};
        int n = 0;
        while (n < 8 && (fields >> v[n])) ++n;
        if (n < 4) return;  // user nice system idle are always there
        result = CpuTimes{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    });
    return result;
}

std::optional<HostSystem::CpuTimes> HostSystem::cpuTimes(const std::filesystem::path& procStat) {
    auto text = TextFile::read(procStat);
    return text ? parseProcStat(*text) : std::nullopt;
}

std::optional<HostSystem::Memory> HostSystem::parseMeminfo(std::string_view text) {
    std::optional<std::uint64_t> total, available, free;
    TextFile::forEachLine(text, [&](std::string_view line) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        auto key = line.substr(0, colon);
        auto rest = TextFile::trim(line.substr(colon + 1));
        if (rest.ends_with(" kB")) rest.remove_suffix(3);
        auto kib = number(rest);
        if (!kib) return;
        if (key == "MemTotal")
            total = *kib * 1024;
        else if (key == "MemAvailable")
            available = *kib * 1024;
        else if (key == "MemFree")
            free = *kib * 1024;
    });
    if (!total) return std::nullopt;
    // Kernels before 3.14 have no MemAvailable.
    return Memory{*total, available.value_or(free.value_or(0))};
}

std::optional<HostSystem::Memory> HostSystem::memory(const std::filesystem::path& meminfo) {
    auto text = TextFile::read(meminfo);
    return text ? parseMeminfo(*text) : std::nullopt;
}

std::string HostSystem::hostName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return std::string(TextFile::trim(buffer));
}

std::string HostSystem::computerName(const std::filesystem::path& machineInfo) {
    if (auto text = TextFile::read(machineInfo)) {
        auto values = parseOsRelease(*text);  // same shell-like KEY=value form
        if (auto it = values.find("PRETTY_HOSTNAME"); it != values.end())
            if (auto name = nonEmpty(it->second)) return *name;
    }
    return hostName();
}

}  // namespace kestrava
