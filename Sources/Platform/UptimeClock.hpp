#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>

namespace kestrava {

// Nanoseconds of the monotonic clock. It does not advance while the machine
// is suspended, so deadlines and samples never jump across a sleep.
std::uint64_t uptimeNanoseconds() noexcept;

// The same clock as a std::chrono clock. Durations and instants inside the
// code are these types; double seconds (settings, figures) and raw
// nanoseconds (the wire) are converted at the edge with the helpers below.
struct UptimeClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<UptimeClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept { return time_point(duration(static_cast<rep>(uptimeNanoseconds()))); }
};

using Duration = UptimeClock::duration;
using UptimeInstant = UptimeClock::time_point;

// Seconds as a setting or a figure gives them. Not-a-number and negative
// values are no time at all; values past what the clock can hold saturate.
constexpr Duration durationFromSeconds(double seconds) noexcept {
    if (!(seconds > 0)) return Duration::zero();
    const double nanoseconds = seconds * 1e9 + 0.5;  // to the nearest nanosecond
    if (nanoseconds >= 9.2e18) return Duration::max();
    return Duration(static_cast<Duration::rep>(nanoseconds));
}

// A wait given in seconds, bounded (to about 31 years) so that an instant
// plus it never overflows. Not-a-number and negative values are no wait.
constexpr Duration waitFromSeconds(double seconds) noexcept {
    return durationFromSeconds(seconds > 1e9 ? 1e9 : seconds);
}

template <class Rep, class Period>
constexpr double secondsOf(std::chrono::duration<Rep, Period> d) noexcept {
    return std::chrono::duration<double>(d).count();
}
// Seconds from one reading to another; 0 unless `to` is later (readings of
// several threads may come in any order).
constexpr double secondsBetween(UptimeInstant from, UptimeInstant to) noexcept {
    return to > from ? secondsOf(to - from) : 0.0;
}
// Milliseconds as round-trip figures show them.
template <class Rep, class Period>
constexpr double millisecondsOf(std::chrono::duration<Rep, Period> d) noexcept {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A wait as ppoll and nanosleep take it; nothing below zero.
constexpr timespec timespecOf(Duration d) noexcept {
    if (d <= Duration::zero()) return timespec{0, 0};
    const auto whole = std::chrono::floor<std::chrono::seconds>(d);
    return timespec{static_cast<std::time_t>(whole.count()), static_cast<long>((d - whole).count())};
}

// An instant as the wire and the older interfaces carry it.
constexpr std::uint64_t nanosecondsOf(UptimeInstant t) noexcept {
    return static_cast<std::uint64_t>(t.time_since_epoch().count());
}
constexpr UptimeInstant instantFromNanoseconds(std::uint64_t ns) noexcept {
    return UptimeInstant(Duration(static_cast<Duration::rep>(ns)));
}

}  // namespace kestrava
