#pragma once
#include <cstdint>

namespace kestrava {

// Nanoseconds of the monotonic clock. It does not advance while the machine
// is suspended, so deadlines and samples never jump across a sleep.
std::uint64_t uptimeNanoseconds() noexcept;

}  // namespace kestrava
