#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrava {

// The probe process's resident memory, the figure the load test reports.
struct ProcessMemory {
    ProcessMemory() = delete;

    // VmRSS of a /proc/<pid>/status text, in MiB; nothing when absent.
    static std::optional<double> parseStatus(std::string_view text);
    static std::optional<double> residentMB(const std::filesystem::path& status = "/proc/self/status");
};

}  // namespace kestrava
