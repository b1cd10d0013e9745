#include "ProbeMenuBar/Views/SteadyRate.hpp"

#include "LanCore/Formatting/Fmt.hpp"

#include <cmath>

namespace kestrava {

namespace {

// Where Fmt::speedParts changes unit, in megabits per second.
constexpr double kilobitBoundary = 1;
constexpr double gigabitBoundary = 995;

SteadyRate::Unit natural(double mbps) {
    if (mbps >= gigabitBoundary) return SteadyRate::Unit::gbps;
    if (mbps > 0 && mbps < kilobitBoundary) return SteadyRate::Unit::kbps;
    return SteadyRate::Unit::mbps;
}

}  // namespace

void SteadyRate::add(double atSeconds, double mbps) {
    if (!std::isfinite(atSeconds)) return;
    if (!samples_.empty() && atSeconds < samples_.back().first) samples_.clear();
    invalid_ = !std::isfinite(mbps) || mbps < 0;
    if (invalid_) return;
    samples_.emplace_back(atSeconds, mbps);
    while (samples_.size() > 1 && samples_.front().first < atSeconds - windowSeconds) samples_.pop_front();

    const double rate = this->mbps();
    if (samples_.size() == 1) {
        unit_ = natural(rate);
        return;
    }
    // Past a boundary by the margin, or to the unit a zero rate keeps.
    switch (unit_) {
    case Unit::kbps:
        if (rate >= kilobitBoundary * (1 + margin)) unit_ = natural(rate);
        break;
    case Unit::mbps:
        if (rate > 0 && rate < kilobitBoundary * (1 - margin))
            unit_ = Unit::kbps;
        else if (rate >= gigabitBoundary * (1 + margin))
            unit_ = Unit::gbps;
        break;
    case Unit::gbps:
        if (rate < gigabitBoundary * (1 - margin)) unit_ = natural(rate);
        break;
    }
}

double SteadyRate::mbps() const {
    if (samples_.empty()) return 0;
    double sum = 0;
    for (const auto& [at, rate] : samples_) sum += rate;
    return sum / static_cast<double>(samples_.size());
}

std::pair<std::string, std::string> SteadyRate::parts() const {
    if (invalid_) return {"\xE2\x80\x94", "Mbps"};
    const double rate = mbps();
    switch (unit_) {
    case Unit::kbps: return {Fmt::number(rate * 1000, 0), "Kbps"};
    case Unit::gbps: return {Fmt::number(rate / 1000, rate >= 9950 ? 1 : 2), "Gbps"};
    case Unit::mbps: break;
    }
    if (rate == 0) return {"0", "Mbps"};
    return {Fmt::number(rate, rate >= 100 ? 0 : rate >= 10 ? 1 : 2), "Mbps"};
}

std::string SteadyRate::text() const {
    auto [value, unit] = parts();
    return value + "\xC2\xA0" + unit;
}

}  // namespace kestrava
