#include "ProbeServer/Engine/HostInfo/CPUTicks.hpp"

namespace kestrava {

CPUTicks CPUTicks::from(const HostSystem::CpuTimes& t) noexcept {
    const std::uint64_t busy = t.user + t.nice + t.system + t.irq + t.softirq;
    return CPUTicks{busy, busy + t.idle + t.iowait};
}

std::optional<CPUTicks> CPUTicks::read() {
    auto times = HostSystem::cpuTimes();
    if (!times) return std::nullopt;
    return from(*times);
}

}  // namespace kestrava
