#pragma once
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// One chip of the comparison with the previous test: the relative change of a
// figure, equal below 3 %, else good or bad by whether higher is better.
struct ComparisonChip {
    enum class State { equal, good, bad };

    std::string label;
    State state = State::equal;
    std::string symbol;  // "equal", "arrow.up.right", "arrow.down.right"
    std::string text;    // "Download +3%"
    std::string tooltip;
    double change = 0;

    static std::optional<ComparisonChip> make(const std::string& label, std::optional<double> current,
                                              std::optional<double> previous, bool higherIsBetter,
                                              const std::function<std::string(double)>& format);
    // Download, upload and ping, those that can be computed.
    static std::vector<ComparisonChip> chips(const SpeedTestResult& current, const SpeedTestResult& previous);
    // "Comparado ao teste anterior (07/03/2026 11:05, Ethernet)".
    static std::string caption(const SpeedTestResult& previous);
};

}  // namespace kestrava
