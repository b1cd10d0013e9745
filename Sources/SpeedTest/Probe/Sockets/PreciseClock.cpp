#include "SpeedTest/Probe/Sockets/PreciseClock.hpp"

#include <cerrno>
#include <ctime>

#include "LanCore/Sockets/SocketSupport.hpp"

namespace kestrava {

void PreciseClock::wait(std::uint64_t untilNs) noexcept {
    std::uint64_t now = SocketSupport::now();
    if (now >= untilNs) return;
    if (untilNs - now > spinNanoseconds) {
        // The uptime clock is CLOCK_MONOTONIC, so its readings are the absolute times.
        timespec at{static_cast<time_t>(untilNs / 1'000'000'000u), static_cast<long>(untilNs % 1'000'000'000u)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
    }
    while (SocketSupport::now() < untilNs) {}
}

}  // namespace kestrava
