#include "ProbeServer/Engine/HostInfo/CPUMeter.hpp"

#include <algorithm>

namespace kestrava {

namespace {
double percent(const CPUTicks& from, const CPUTicks& to) {
    const double busy = static_cast<double>(to.busy - from.busy);
    const double total = static_cast<double>(to.total - from.total);
    return std::clamp(busy / total * 100.0, 0.0, 100.0);
}

bool advances(const CPUTicks& from, const CPUTicks& to) { return to.total > from.total && to.busy >= from.busy; }
}  // namespace

CPUMeter CPUMeter::begin() { return begin(CPUTicks::read()); }

std::optional<double> CPUMeter::sample() { return sample(CPUTicks::read()); }

std::optional<double> CPUMeter::sample(std::optional<CPUTicks> reading) {
    if (reading && last && advances(*last, *reading)) {
        const double value = percent(*last, *reading);
        recent = value;
        maximum = std::max(maximum.value_or(value), value);
        last = reading;
    }
    return recent;
}

std::optional<std::pair<double, double>> CPUMeter::summary(std::optional<CPUTicks> end) const {
    if (!end || !start) return std::nullopt;
    std::optional<double> average;
    if (advances(*start, *end))
        average = percent(*start, *end);
    else
        average = recent;
    if (!average) return std::nullopt;
    return std::pair{*average, std::max(maximum.value_or(*average), *average)};
}

}  // namespace kestrava
