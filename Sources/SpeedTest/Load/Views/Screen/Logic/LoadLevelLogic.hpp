#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"

namespace kestrava {

// The level control of the Expert panel: a log-scale slider, a typed number,
// step buttons and the scale line. Pure functions; the widget owns the state.
class LoadLevelLogic {
public:
    // The level a slider position in 0...1 stands for, rounded to its band's
    // step and kept inside 0...upper.
    static std::int64_t valueAt(double position, double upper);
    // The inverse of valueAt before rounding; 0 for a level below 1 or an
    // upper bound below 2.
    static double sliderPosition(std::int64_t level, std::int64_t upper);

    // The digits of a typed entry as a number; absent without digits, with
    // digits of another script, or beyond a signed 64-bit integer.
    static std::optional<std::int64_t> parseEntry(std::string_view text);
    // Commits a typed entry and returns the field's new text: the stored
    // level, clamped by the model, with grouping.
    static std::string commitText(std::string_view text, const std::function<void(std::int64_t)>& setLevel,
                                  const std::function<std::int64_t()>& storedLevel);

    static std::string stepLabel(std::int64_t amount);
    static bool stepEnabled(std::int64_t amount, std::int64_t level, std::int64_t upper);

    static std::string_view title(LoadModeChoice mode);
    static std::string_view unit(LoadModeChoice mode);
    static std::string reachedText(LoadModeChoice mode, const LoadSample& sample);
    // The scale end and where it comes from: the probe when its maximum is
    // below this computer's capacity, else this computer.
    static std::string limitText(LoadModeChoice mode, std::int64_t upper, std::optional<std::int64_t> probeMax,
                                 std::int64_t localMax);
    // "limite do Probe" when the probe's maximum is below this computer's
    // capacity, else "limite deste computador".
    static std::string_view limitSource(std::optional<std::int64_t> probeMax, std::int64_t localMax);
    // Width in points of the number field for its text.
    static int fieldWidth(std::string_view text);
};

}  // namespace kestrava
