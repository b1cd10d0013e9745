#include "SpeedTest/Engine/Measurement/HostCPUSampler.hpp"

#include "Platform/Host/HostSystem.hpp"

#include <algorithm>

namespace kestrava {

HostCPUSampler::HostCPUSampler() : reader_(&HostCPUSampler::readHostTicks) {}

std::optional<HostCPUSampler::Ticks> HostCPUSampler::readHostTicks() {
    const auto times = HostSystem::cpuTimes();
    if (!times) return std::nullopt;
    // Steal time belongs to no one here and is left out of both.
    const std::uint64_t busy = times->user + times->nice + times->system + times->irq + times->softirq;
    return Ticks{busy, busy + times->idle + times->iowait};
}

std::optional<double> HostCPUSampler::sample() {
    const std::optional<Ticks> now = reader_ ? reader_() : std::nullopt;
    if (!now) return std::nullopt;
    std::optional<double> result;
    if (previous_ && now->total > previous_->total && now->busy >= previous_->busy) {
        const double busy = static_cast<double>(now->busy - previous_->busy);
        const double total = static_cast<double>(now->total - previous_->total);
        // I/O wait may run backwards on some kernels, which could push the
        // share past the whole.
        result = std::clamp(busy / total * 100, 0.0, 100.0);
    }
    previous_ = *now;
    return result;
}

}  // namespace kestrava
