#pragma once
#include "SpeedTest/Engine/Measurement/ThroughputPolicy.hpp"
#include "SpeedTest/Engine/Measurement/WindowAverage.hpp"

#include <cstdint>
#include <optional>

namespace kestrava {

// Measures for a fixed time after the first byte, leaving a ramp-up period
// out of the figure; adds one worker per stagger up to the maximum.
class FixedDurationPolicy {
public:
    struct RampMark {
        double elapsed = 0;
        std::uint64_t bytes = 0;
    };

    // At least 2 s; the ramp is the smaller of 30 % of it and 3 s; at least
    // one connection.
    FixedDurationPolicy(double duration, int maxConnections, double stagger);

    // Active seconds and workers are not used.
    ThroughputTick tick(double elapsed, std::uint64_t bytes, double activeSeconds = 0, int workers = 0);
    ThroughputFinal final(double elapsed, std::uint64_t bytes) const;

    // Workers wanted at that phase time. A stagger that is not above 0 (or
    // not a number) starts them all at once.
    int connectionsAt(double elapsed) const;

    double duration() const noexcept { return duration_; }
    double rampSeconds() const noexcept { return rampSeconds_; }
    int maxConnections() const noexcept { return maxConnections_; }
    double stagger() const noexcept { return stagger_; }
    std::optional<double> firstByteAt() const noexcept { return firstByteAt_; }
    std::optional<RampMark> rampMark() const noexcept { return rampMark_; }

private:
    double duration_;
    double rampSeconds_;
    int maxConnections_;
    double stagger_;
    std::optional<double> firstByteAt_;
    std::optional<RampMark> rampMark_;
    std::uint64_t lastBytes_ = 0;
    double lastElapsed_ = 0;
    WindowAverage window_{5};
    double current_ = 0;
    double lastWindow_ = 0;
};

static_assert(ThroughputPolicy<FixedDurationPolicy>);

}  // namespace kestrava
