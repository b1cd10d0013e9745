#pragma once
#include <algorithm>

namespace kestrava {

// The value limited to the closed range [lower, upper]: the larger of the value
// and the lower bound, then the smaller of that and the upper bound.
template <typename T>
constexpr T clamped(const T& value, const T& lower, const T& upper) {
    return std::min(std::max(value, lower), upper);
}

}  // namespace kestrava
