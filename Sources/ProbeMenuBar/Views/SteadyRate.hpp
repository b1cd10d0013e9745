#pragma once
#include <deque>
#include <string>
#include <utility>

namespace kestrava {

// A live rate that reads steadily: the mean over the last few seconds of
// samples, in a unit that changes only once the rate is clearly past the
// boundary (a tenth beyond it), so that a steady load does not flip between
// "Kbps" and "Mbps" with every snapshot.
class SteadyRate {
public:
    static constexpr double windowSeconds = 3;
    static constexpr double margin = 0.1;

    enum class Unit { kbps, mbps, gbps };

    // A rate in megabits per second at a moment in seconds (the test's
    // elapsed time). A moment before the last one starts afresh.
    void add(double atSeconds, double mbps);
    // The mean over the window; 0 before any sample.
    double mbps() const;
    Unit unit() const { return unit_; }
    // Value and unit, pt_BR ("792", "Kbps"); "—" for a rate that is not a
    // number or negative.
    std::pair<std::string, std::string> parts() const;
    // Value and unit joined by a no-break space.
    std::string text() const;

private:
    std::deque<std::pair<double, double>> samples_;
    Unit unit_ = Unit::mbps;
    bool invalid_ = false;
};

}  // namespace kestrava
