#pragma once
#include <cstdint>

#include "Platform/UptimeClock.hpp"

namespace kestrava::load {

// The bounds the engine puts on the values of a configuration and a plan as
// it uses them; the stored values stay as given.
struct LoadLimits {
    LoadLimits() = delete;

    static constexpr std::int64_t maxWorkerThreads = 64;
    static constexpr std::int64_t maxRequestBytes = 65'535;      // the pad length travels as 16 bits
    static constexpr std::int64_t maxResponseBytes = 1'048'576;  // the probe's own limit
    static constexpr std::int64_t maxKbps = 4'294'967'295;
    static constexpr double minTimeout = 0.05;

    // 1 below 2, otherwise at most 64.
    static std::int64_t workerThreads(std::int64_t wanted) noexcept;
    // At least 0.05 s (NaN too), then in whole nanoseconds.
    static Duration timeoutNanoseconds(double seconds) noexcept;
    // Seconds of a configuration or plan as a duration: not a positive finite
    // number is 0; else capped at 10^9 s (so that instants plus it never
    // overflow) and cut to whole nanoseconds.
    static Duration nanoseconds(double seconds) noexcept;
    static std::int64_t requestBytes(std::int64_t value) noexcept;
    static std::int64_t responseBytes(std::int64_t value) noexcept;
    static std::int64_t kbps(std::int64_t value) noexcept;
    // Not a positive finite number: 0.
    static double rate(double perSecond) noexcept;
    static std::int64_t connections(std::int64_t value) noexcept { return value < 0 ? 0 : value; }
    // The interval of a requests traffic, at least 1 ns; 0 when no query is sent.
    static Duration requestIntervalNanoseconds(double perSecond) noexcept;
};

}  // namespace kestrava::load
