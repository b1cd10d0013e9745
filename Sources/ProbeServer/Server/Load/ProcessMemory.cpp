#include "ProbeServer/Server/Load/ProcessMemory.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrava {

std::optional<double> ProcessMemory::parseStatus(std::string_view text) {
    constexpr std::string_view key = "VmRSS:";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        std::uint64_t kib = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
        if (ec != std::errc() || ptr == line.data()) return std::nullopt;
        return static_cast<double>(kib) / 1024.0;
    }
    return std::nullopt;
}

std::optional<double> ProcessMemory::residentMB(const std::filesystem::path& status) {
    std::ifstream file(status);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return parseStatus(text.str());
}

}  // namespace kestrava
