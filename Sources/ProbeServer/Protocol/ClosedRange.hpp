#pragma once

namespace kestrava {

// An inclusive range of values, as the protocol's limits are stated.
template <typename T>
struct ClosedRange {
    T lower;
    T upper;

    constexpr bool contains(const T& value) const noexcept { return lower <= value && value <= upper; }
};

}  // namespace kestrava
