#include "DesignSystem/Logic/ChartScale.hpp"

#include <cmath>

namespace kestrava {

namespace {

// A round step as factor × 10^exponent, so that tick values are computed
// without the binary noise of repeated decimal fractions (0.3, not 0.30000000000000004).
struct Step {
    double factor = 0;
    int exponent = 0;
    double value() const {
        return exponent >= 0 ? factor * std::pow(10.0, exponent) : factor / std::pow(10.0, -exponent);
    }
    double times(double k) const {
        return exponent >= 0 ? k * factor * std::pow(10.0, exponent) : k * factor / std::pow(10.0, -exponent);
    }
};

Step chooseStep(double span, int desired, bool noQuarterSteps) {
    if (!(span > 0) || !std::isfinite(span) || desired < 1) return {};
    const double raw = span / desired;
    const int exponent = static_cast<int>(std::floor(std::log10(raw)));
    Step best;
    double bestDistance = INFINITY;
    // The round step whose count of intervals is nearest the wish; the larger on a tie.
    for (int e : {exponent, exponent + 1}) {
        for (double factor : {1.0, 2.0, 2.5, 5.0}) {
            if (noQuarterSteps && factor == 2.5) continue;
            const Step candidate{factor, e};
            const double distance = std::fabs(span / candidate.value() - desired);
            if (distance <= bestDistance + 1e-12) {
                best = candidate;
                bestDistance = distance;
            }
        }
    }
    return best;
}

}  // namespace

double ChartScale::timeStep(double span, int desired) {
    if (!(span > 0) || !std::isfinite(span) || desired < 1) return 0;
    static constexpr double steps[] = {1,   2,   5,    10,   15,   20,   30,    60,    120,   180,  300,
                                       600, 900, 1200, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // Below a second the decimal steps serve; above a day, whole days.
    if (span / desired < 0.5) return niceStep(span, desired, true);
    double best = steps[0], bestDistance = INFINITY;
    for (double s : steps) {
        const double distance = std::fabs(span / s - desired);
        if (distance <= bestDistance + 1e-12) {
            best = s;
            bestDistance = distance;
        }
    }
    if (span / desired > 86400) best = 86400 * std::ceil(span / desired / 86400);
    return best;
}

double ChartScale::niceStep(double span, int desired, bool noQuarterSteps) {
    return chooseStep(span, desired, noQuarterSteps).value();
}

std::vector<double> ChartScale::ticks(int desired) const {
    Step step = chooseStep(upper - lower, desired, noQuarterSteps);
    if (timeSteps) {
        const double seconds = timeStep(upper - lower, desired);
        if (seconds >= 1) step = Step{seconds, 0};
    }
    std::vector<double> out;
    const double size = step.value();
    if (!(size > 0)) return out;
    const double first = std::ceil(lower / size - 1e-9);
    for (int i = 0; i <= 1000; ++i) {
        const double v = step.times(first + i);
        if (v > upper + size * 1e-9) break;
        out.push_back(v);
    }
    return out;
}

double ChartScale::fraction(double value) const {
    const double span = upper - lower;
    if (!(span > 0)) return 0;
    return (value - lower) / span;
}

}  // namespace kestrava
