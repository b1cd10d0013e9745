#pragma once
#include <cstdint>

namespace kestrava {

// Counts as the screen shows them: rates rounded, unsigned counters of the
// probe or the engine kept inside a signed 64-bit integer.
class LoadCount {
public:
    // Halves away from zero; not a number gives 0, beyond the range the end.
    static std::int64_t rounded(double value);
    static std::int64_t saturated(std::uint64_t value);
    static std::int64_t sum(std::int64_t a, std::int64_t b);
};

}  // namespace kestrava
