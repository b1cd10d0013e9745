#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kestrava {

// A linear axis of a chart: its domain, round tick values inside it and
// where a value falls on a span of screen length.
struct ChartScale {
    double lower = 0;
    double upper = 1;
    // Steps of 1, 2 or 5 only: an axis of seconds reads 2, 4, 6, not 2, 5, 7.
    bool noQuarterSteps = false;
    // An axis of seconds: steps of 1, 2, 5, 10, 15, 20 or 30 s, of 1, 2, 3, 5,
    // 10, 15, 20 or 30 min, or of whole hours, so that a long run reads
    // 0, 60, 120 s rather than 0, 100, 200 s or 0, 75, 150 s.
    bool timeSteps = false;

    // Round steps (1, 2, 2.5 or 5 times a power of ten) that give about
    // `desired` ticks over [lower, upper]; each tick lies inside the domain.
    std::vector<double> ticks(int desired) const;
    static double niceStep(double span, int desired, bool noQuarterSteps = false);
    static double timeStep(double span, int desired);

    // 0 at lower, 1 at upper; a zero-width domain maps everything to 0.
    double fraction(double value) const;
};

// The label of a tick.
using TickLabel = std::function<std::string(double value)>;

}  // namespace kestrava
