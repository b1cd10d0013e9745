#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrava {

// The texts of the network-at-limit card of the Expert panel.
class LoadBackgroundTexts {
public:
    // Background transfers per direction, as the model runs them.
    static constexpr int transfersPerDirection = 8;
    // 100 is no limit at all; every other share reads as part of the peak.
    static std::string percentItem(std::int64_t percent);
    static std::string caption();
};

}  // namespace kestrava
