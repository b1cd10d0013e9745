#include "ProbeServer/Server/UDP/UDPSendSchedule.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "ProbeServer/Engine/Threads/MonotonicClock.hpp"
#include "ProbeServer/Engine/UDP/UDPSendPlan.hpp"

namespace kestrava {

UDPSendSchedule UDPSendSchedule::make(const UDPParams& params, UptimeInstant now) noexcept {
    const UDPSendPlan plan{params.rateMbps, params.packetSize, params.duration};
    UDPSendSchedule schedule;
    schedule.start = now + firstDelay;
    schedule.interval = std::chrono::duration<double>(plan.interval());
    schedule.count = plan.packetCount();
    schedule.hardEnd = schedule.start + durationFromSeconds(params.duration) + grace;
    return schedule;
}

UptimeInstant UDPSendSchedule::due(std::int64_t index) const noexcept {
    const double offset = static_cast<double>(index) * interval.count();
    const long long rounded = std::isfinite(offset) && offset >= 0 ? std::llround(offset) : 0;
    return start + shift + Duration(rounded);
}

void UDPSendSchedule::noteSent(UptimeInstant due, UptimeInstant now) noexcept {
    if (now - due > shiftAfter) shift += now - due;
}

void UDPSendSchedule::waitUntil(UptimeInstant deadline) noexcept {
    if (deadline - UptimeClock::now() > spin) {
        // clock_nanosleep takes the system's monotonic ticks.
        const std::uint64_t wake = MonotonicClock::ticks(nanosecondsOf(deadline - spin));
        timespec at{static_cast<time_t>(wake / 1'000'000'000), static_cast<long>(wake % 1'000'000'000)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
    }
    while (UptimeClock::now() < deadline) {}
}

}  // namespace kestrava
