#include "SpeedTest/Probe/Sockets/PreciseClock.hpp"

#include <cerrno>
#include <ctime>

namespace kestrava {

void PreciseClock::wait(UptimeInstant until) noexcept {
    const UptimeInstant now = UptimeClock::now();
    if (now >= until) return;
    if (until - now > spin) {
        // The uptime clock is CLOCK_MONOTONIC, so its readings are the absolute times.
        const timespec at = timespecOf(until.time_since_epoch());
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
    }
    while (UptimeClock::now() < until) {}
}

}  // namespace kestrava
