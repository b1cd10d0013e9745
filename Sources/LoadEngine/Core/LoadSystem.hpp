#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/UptimeClock.hpp"

namespace kestrava::load {

struct LoadSystem {
    LoadSystem() = delete;

    // An integer system value by its dotted name, read from /proc/sys:
    // "kern.maxfilesperproc" is fs/nr_open, "net.inet.ip.portrange.first" and
    // ".last" the two ends of net/ipv4/ip_local_port_range, and any other name
    // its path with dots as slashes ("fs.file-max"). Absent when unreadable.
    static std::optional<std::int64_t> sysctlInteger(std::string_view name);
    // Raises the soft open-file limit towards min(hard limit, the per-process
    // cap) and returns the descriptors this process may use.
    static std::int64_t raiseDescriptorLimit();
    // 0 unless positive and finite; capped at 10^9 s.
    static Duration nanoseconds(double seconds) noexcept;
    static UptimeInstant now() noexcept { return UptimeClock::now(); }
};

}  // namespace kestrava::load
