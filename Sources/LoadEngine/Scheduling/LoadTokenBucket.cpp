#include "LoadEngine/Scheduling/LoadTokenBucket.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava::load {

namespace {
// The tokens a bucket would hold at now, capped at its capacity.
double projected(const LoadTokenBucket& b, UptimeInstant now) noexcept {
    return std::min(b.capacity, b.tokens + secondsOf(now - b.last) * b.rate);
}
}  // namespace

void LoadTokenBucket::refill(UptimeInstant now) noexcept {
    if (now > last && rate > 0) tokens = projected(*this, now);
    last = std::max(last, now);
}

void LoadTokenBucket::setRate(double newRate, UptimeInstant now, double initialTokens) noexcept {
    refill(now);
    rate = std::isfinite(newRate) ? std::max(newRate, 0.0) : 0.0;
    capacity = std::max(rate * 0.02, 1.0);
    if (!configured) {
        tokens = std::min(initialTokens, capacity);
        configured = true;
    }
    tokens = std::min(tokens, capacity);
    last = now;
}

std::int64_t LoadTokenBucket::take(std::int64_t n, UptimeInstant now) noexcept {
    if (n <= 0 || rate <= 0) return 0;
    refill(now);
    const double whole = std::floor(tokens);
    const std::int64_t granted = whole >= static_cast<double>(n) ? n : static_cast<std::int64_t>(std::max(whole, 0.0));
    tokens -= static_cast<double>(granted);
    return granted;
}

UptimeInstant LoadTokenBucket::nextTokenAt(UptimeInstant now) const noexcept {
    if (rate <= 0) return UptimeInstant::max();
    const double tokensNow = now > last ? projected(*this, now) : tokens;
    if (tokensNow >= 1) return now;
    // A rate so small that the wait would not fit the clock counts as none.
    const std::chrono::duration<double> wait((1 - tokensNow) / rate);
    if (!(wait.count() < 1e9)) return UptimeInstant::max();
    return now + std::chrono::floor<Duration>(wait) + Duration(1);
}

}  // namespace kestrava::load
