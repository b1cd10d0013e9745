#include "SpeedTest/Load/Views/Screen/Logic/LoadCount.hpp"

#include <cmath>
#include <limits>

namespace kestrava {

std::int64_t LoadCount::rounded(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double top = 9223372036854775808.0;
    const double r = std::round(value);
    if (r >= top) return std::numeric_limits<std::int64_t>::max();
    if (r < -top) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::int64_t LoadCount::saturated(std::uint64_t value) {
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value > top ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(value);
}

std::int64_t LoadCount::sum(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

}  // namespace kestrava
