#include "LoadEngine/Scheduling/LoadTokenBucket.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrava::load {

void LoadTokenBucket::refill(std::uint64_t now) noexcept {
    if (now > last && rate > 0) tokens = std::min(capacity, tokens + static_cast<double>(now - last) * 1e-9 * rate);
    last = std::max(last, now);
}

void LoadTokenBucket::setRate(double newRate, std::uint64_t now, double initialTokens) noexcept {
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

std::int64_t LoadTokenBucket::take(std::int64_t n, std::uint64_t now) noexcept {
    if (n <= 0 || rate <= 0) return 0;
    refill(now);
    const double whole = std::floor(tokens);
    const std::int64_t granted = whole >= static_cast<double>(n) ? n : static_cast<std::int64_t>(std::max(whole, 0.0));
    tokens -= static_cast<double>(granted);
    return granted;
}

std::uint64_t LoadTokenBucket::nextTokenAt(std::uint64_t now) const noexcept {
    if (rate <= 0) return std::numeric_limits<std::uint64_t>::max();
    double projected = tokens;
    if (now > last) projected = std::min(capacity, tokens + static_cast<double>(now - last) * 1e-9 * rate);
    if (projected >= 1) return now;
    return now + static_cast<std::uint64_t>(std::floor((1 - projected) / rate * 1e9)) + 1;
}

}  // namespace kestrava::load
