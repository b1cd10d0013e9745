#include "ProbeServer/Status/ReferenceDate.hpp"

#include <cmath>

namespace kestrava {

double ReferenceDate::seconds(Date date) noexcept {
    auto sinceReference = date.time_since_epoch() - std::chrono::duration_cast<Date::duration>(offsetFromUnixEpoch);
    // Whole seconds and the fraction apart, so the fraction keeps its digits.
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(sinceReference);
    auto fraction = sinceReference - std::chrono::duration_cast<Date::duration>(whole);
    return static_cast<double>(whole.count()) + std::chrono::duration<double>(fraction).count();
}

ReferenceDate::Date ReferenceDate::date(double secondsSinceReference) noexcept {
    // Beyond a few hundred years either way the clock's 64-bit nanoseconds
    // would overflow; such a date is held at the edge.
    constexpr double limit = 8.0e9;
    double s = secondsSinceReference;
    if (!(s == s)) s = 0;
    if (s > limit) s = limit;
    if (s < -limit) s = -limit;
    double whole = std::floor(s);
    double fraction = s - whole;
    auto ticks = std::chrono::duration_cast<Date::duration>(std::chrono::seconds(static_cast<long long>(whole))) +
                 std::chrono::round<Date::duration>(std::chrono::duration<double>(fraction));
    return Date(ticks + std::chrono::duration_cast<Date::duration>(offsetFromUnixEpoch));
}

}  // namespace kestrava
