#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadFigureInputs.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadFigureTile.hpp"

namespace kestrava {

// The seven figure tiles of a live load run, in grid order.
class LoadFigureTiles {
public:
    static std::vector<LoadFigureTile> tiles(const LoadFigureInputs& in);

    // Failures per connection over the last five samples, in percent;
    // absent without samples or without anything to divide by.
    static std::optional<double> failureRate(std::span<const LoadSample> samples);
    static std::optional<Quality> failureQuality(std::optional<double> rate);
    static std::optional<Quality> latencyQuality(const LoadFigureInputs& in);
    static Quality processorQuality(double percent);
    static std::string echoFootnote(const LoadFigureInputs& in);
    static std::string throughputFootnote(const LoadFigureInputs& in);
    static std::string probeFootnote(const LoadFigureInputs& in);
};

}  // namespace kestrava
