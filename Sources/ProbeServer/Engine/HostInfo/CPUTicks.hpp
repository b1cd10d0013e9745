#pragma once
#include "Platform/Host/HostSystem.hpp"

#include <cstdint>
#include <optional>

namespace kestrava {

// The whole host's CPU time in ticks: busy (user, nice, system, interrupts)
// and total (busy plus idle and I/O wait). Steal time belongs to no one here
// and is left out of both.
struct CPUTicks {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;

    static std::optional<CPUTicks> read();
    static CPUTicks from(const HostSystem::CpuTimes& times) noexcept;

    friend bool operator==(const CPUTicks&, const CPUTicks&) = default;
};

}  // namespace kestrava
