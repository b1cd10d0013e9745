#pragma once
#include "SpeedTest/Engine/OpenSpeedTest/LANTarget.hpp"

#include <optional>
#include <string>

namespace kestrava {

// What a chip of a recently tested target says.
struct RecentTargetChip {
    std::optional<std::string> symbol;  // probe bolt, or a lock over HTTPS
    bool tinted = false;
    std::string text;
    std::string help;
    std::string forgetTitle;

    static RecentTargetChip make(const LANTarget& target);
};

}  // namespace kestrava
