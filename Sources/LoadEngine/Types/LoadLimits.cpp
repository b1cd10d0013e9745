#include "LoadEngine/Types/LoadLimits.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava::load {

std::int64_t LoadLimits::workerThreads(std::int64_t wanted) noexcept {
    if (wanted < 2) return 1;
    return std::min(wanted, maxWorkerThreads);
}

Duration LoadLimits::nanoseconds(double seconds) noexcept {
    if (!std::isfinite(seconds) || seconds <= 0) return Duration::zero();
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::min(seconds, 1e9)));
}

Duration LoadLimits::timeoutNanoseconds(double seconds) noexcept {
    const double raised = (std::isnan(seconds) || seconds < minTimeout) ? minTimeout : seconds;
    return nanoseconds(raised);
}

std::int64_t LoadLimits::requestBytes(std::int64_t value) noexcept {
    return std::clamp<std::int64_t>(value, 0, maxRequestBytes);
}
std::int64_t LoadLimits::responseBytes(std::int64_t value) noexcept {
    return std::clamp<std::int64_t>(value, 0, maxResponseBytes);
}
std::int64_t LoadLimits::kbps(std::int64_t value) noexcept { return std::clamp<std::int64_t>(value, 0, maxKbps); }

double LoadLimits::rate(double perSecond) noexcept {
    return (std::isfinite(perSecond) && perSecond > 0) ? perSecond : 0.0;
}

Duration LoadLimits::requestIntervalNanoseconds(double perSecond) noexcept {
    const double r = rate(perSecond);
    if (r == 0) return Duration::zero();
    return std::max(nanoseconds(1.0 / r), Duration(1));
}

}  // namespace kestrava::load
