#include "Platform/UptimeClock.hpp"

#include <ctime>

namespace kestrava {

std::uint64_t uptimeNanoseconds() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace kestrava
