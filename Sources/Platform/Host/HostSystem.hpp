#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// What Linux tells about the machine itself: product name, operating system,
// processor, memory and the computer's name. Every reader gives nothing (or
// an empty value) when its source is missing; none throws.
struct HostSystem {
    HostSystem() = delete;

    // The product name from the firmware tables (DMI), or else the device
    // tree's model (boards without DMI); trimmed, nothing when empty.
    static std::optional<std::string> productName(
        const std::filesystem::path& dmi = "/sys/class/dmi/id",
        const std::filesystem::path& deviceTree = "/sys/firmware/devicetree/base");

    // KEY=value pairs of os-release, quotes and escapes removed.
    static std::map<std::string, std::string> parseOsRelease(std::string_view text);
    // /etc/os-release, else /usr/lib/os-release.
    static std::map<std::string, std::string> osRelease(const std::filesystem::path& root = "/");
    // The running kernel's release ("6.1.0-18-amd64") and machine ("x86_64").
    static std::optional<std::string> kernelRelease();
    static std::optional<std::string> machine();

    // The processor's brand text from /proc/cpuinfo ("model name", or the
    // "Model"/"Hardware" line of boards that have no model name).
    static std::optional<std::string> parseCpuModel(std::string_view cpuinfo);
    static std::optional<std::string> cpuModel(const std::filesystem::path& cpuinfo = "/proc/cpuinfo");
    static int onlineProcessors();

    // Processor levels from fastest: (logical processors, name). Hybrid Intel
    // parts report "cpu_core" and "cpu_atom" PMUs; big.LITTLE boards differ by
    // cpu_capacity (those levels have no name). Empty when all cores are alike.
    struct CpuLevel {
        int count = 0;
        std::optional<std::string> name;
        friend bool operator==(const CpuLevel&, const CpuLevel&) = default;
    };
    static std::vector<CpuLevel> cpuLevels(const std::filesystem::path& sysDevices = "/sys/devices");
    // A CPU list such as "0-3,8,10-11" → its count; nothing when malformed.
    static std::optional<int> parseCpuListCount(std::string_view text);

    // The first "cpu" line of /proc/stat, in USER_HZ ticks.
    struct CpuTimes {
        std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    };
    static std::optional<CpuTimes> parseProcStat(std::string_view text);
    static std::optional<CpuTimes> cpuTimes(const std::filesystem::path& procStat = "/proc/stat");

    struct Memory {
        std::uint64_t totalBytes = 0;
        std::uint64_t availableBytes = 0;
    };
    static std::optional<Memory> parseMeminfo(std::string_view text);
    static std::optional<Memory> memory(const std::filesystem::path& meminfo = "/proc/meminfo");

    // The pretty host name of /etc/machine-info when set, else the host name.
    static std::string computerName(const std::filesystem::path& machineInfo = "/etc/machine-info");
    static std::string hostName();
};

}  // namespace kestrava
