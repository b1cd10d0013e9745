#include "ProbeServer/Server/UDP/UDPSendSchedule.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "ProbeServer/Engine/Threads/MonotonicClock.hpp"
#include "ProbeServer/Engine/UDP/UDPSendPlan.hpp"

namespace kestrava {

UDPSendSchedule UDPSendSchedule::make(const UDPParams& params, std::uint64_t nowNs) noexcept {
    const UDPSendPlan plan{params.rateMbps, params.packetSize, params.duration};
    UDPSendSchedule schedule;
    schedule.startNs = nowNs + firstDelayNs;
    schedule.intervalNs = plan.interval() * 1e9;
    schedule.count = plan.packetCount();
    const double durationNs = std::max(0.0, params.duration) * 1e9;
    schedule.hardEndNs = schedule.startNs + static_cast<std::uint64_t>(durationNs) + graceNs;
    return schedule;
}

std::uint64_t UDPSendSchedule::due(std::int64_t index) const noexcept {
    const double offset = static_cast<double>(index) * intervalNs;
    const long long rounded = std::isfinite(offset) && offset >= 0 ? std::llround(offset) : 0;
    return startNs + shiftNs + static_cast<std::uint64_t>(rounded);
}

void UDPSendSchedule::noteSent(std::uint64_t dueNs, std::uint64_t nowNs) noexcept {
    if (nowNs > dueNs && nowNs - dueNs > shiftAfterNs) shiftNs += nowNs - dueNs;
}

void UDPSendSchedule::waitUntil(std::uint64_t deadlineNs) noexcept {
    std::uint64_t now = SocketSupport::now();
    if (deadlineNs > now && deadlineNs - now > spinNs) {
        const std::uint64_t wake = MonotonicClock::ticks(deadlineNs - spinNs);
        timespec at{static_cast<time_t>(wake / 1'000'000'000), static_cast<long>(wake % 1'000'000'000)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
    }
    while (SocketSupport::now() < deadlineNs) {}
}

}  // namespace kestrava
