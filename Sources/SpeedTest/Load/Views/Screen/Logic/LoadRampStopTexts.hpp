#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"

namespace kestrava {

// The choices of the ramp and stop cards of the Expert panel and their texts.
class LoadRampStopTexts {
public:
    // The ramp ends offered by "Até": the churn list, or in concurrent mode
    // the candidates up to the connection cap; either way plus the stored end
    // (of that mode) so it can always be shown and chosen again.
    // The cap is the model's connection maximum.
    static std::vector<std::int64_t> rampLimitOptions(LoadModeChoice mode, std::int64_t storedLimit, std::int64_t cap);

    static std::string stepItem(std::int64_t step);
    static std::string intervalItem(std::int64_t seconds);
    static std::string limitItem(LoadModeChoice mode, std::int64_t limit);
    static std::string failureItem(double percent);
    static std::string latencyItem(double milliseconds);
    static std::string durationItem(std::int64_t minutes);

    static std::string_view holdButton(bool paused);
    static std::string_view holdSymbol(bool paused);
    static std::string_view holdStatus(bool paused);
    // The hold row exists only during a test with the ramp on.
    static bool showsHoldRow(bool active, bool rampEnabled) { return active && rampEnabled; }
};

}  // namespace kestrava
