#pragma once
#include <chrono>

namespace kestrava {

// Dates in stored records: seconds since 00:00:00 UTC on 1 January 2001.
struct ReferenceDate {
    ReferenceDate() = delete;

    using Date = std::chrono::system_clock::time_point;

    // 2001-01-01 00:00:00 UTC is 978,307,200 s after the Unix epoch.
    static constexpr std::chrono::seconds offsetFromUnixEpoch{978'307'200};

    static double seconds(Date date) noexcept;
    // Rounded to the clock's resolution; NaN reads as the reference date and
    // dates beyond about 250 years either way are held there.
    static Date date(double secondsSinceReference) noexcept;
};

}  // namespace kestrava
