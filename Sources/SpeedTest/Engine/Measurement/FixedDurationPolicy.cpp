#include "SpeedTest/Engine/Measurement/FixedDurationPolicy.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

namespace {
double rate(double count, double span) {
    if (!(span > 0)) return 0;
    const double mbps = count * 8 / span / 1e6;
    return std::isfinite(mbps) ? mbps : 0;
}
}  // namespace

FixedDurationPolicy::FixedDurationPolicy(double duration, int maxConnections, double stagger)
    : duration_(duration > 2 ? duration : 2),
      rampSeconds_(std::min(0.3 * duration_, 3.0)),
      maxConnections_(maxConnections >= 2 ? maxConnections : 1),
      stagger_(stagger) {}

int FixedDurationPolicy::connectionsAt(double elapsed) const {
    if (!(stagger_ > 0)) return maxConnections_;
    const double quotient = std::trunc(elapsed / stagger_);
    if (!std::isfinite(quotient) || quotient + 1 >= maxConnections_) return maxConnections_;
    return std::max(1, static_cast<int>(quotient) + 1);
}

ThroughputTick FixedDurationPolicy::tick(double e, std::uint64_t b, double, int) {
    const double dt = e - lastElapsed_;
    const std::uint64_t db = b - lastBytes_;
    lastBytes_ = b;
    lastElapsed_ = e;

    bool withoutBytes = false;
    if (!firstByteAt_) {
        if (b == 0) {
            withoutBytes = true;
        } else {
            firstByteAt_ = std::max(0.0, e - dt);
        }
    }
    if (!withoutBytes) {
        lastWindow_ = window_.add(dt, static_cast<double>(db));
        double span;
        double count;
        if (!rampMark_) {
            span = e - *firstByteAt_;
            count = static_cast<double>(b);
            if (span >= rampSeconds_) rampMark_ = RampMark{e, b};
        } else if (e > rampMark_->elapsed) {
            span = e - rampMark_->elapsed;
            count = static_cast<double>(b - rampMark_->bytes);
        } else {
            span = e - *firstByteAt_;
            count = static_cast<double>(b);
        }
        current_ = rate(count, span);
    }
    ThroughputTick tick;
    tick.mbps = current_;
    tick.windowMbps = lastWindow_;
    tick.connections = connectionsAt(e);
    tick.done = !withoutBytes && e - *firstByteAt_ >= duration_;
    return tick;
}

ThroughputFinal FixedDurationPolicy::final(double e, std::uint64_t b) const {
    double span;
    double count;
    if (rampMark_ && e > rampMark_->elapsed) {
        span = e - rampMark_->elapsed;
        count = static_cast<double>(b - rampMark_->bytes);
    } else if (firstByteAt_ && e > *firstByteAt_) {
        span = e - *firstByteAt_;
        count = static_cast<double>(b);
    } else {
        return {0, 0};
    }
    return {rate(count, span), span};
}

}  // namespace kestrava
