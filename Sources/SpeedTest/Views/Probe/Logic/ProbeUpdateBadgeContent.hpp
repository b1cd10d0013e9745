#pragma once
#include <optional>
#include <string>

#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateStatus.hpp"

namespace kestrava {

// What the update badge of one probe shows for a status, and where it goes
// beside the probe's own tag.
struct ProbeUpdateBadgeContent {
    enum class Shape { chip, badge };
    enum class Leading { none, symbol, progress, spinner };
    enum class Placement { tagOnly, badgeOnly, tagAndBadge };

    Shape shape = Shape::chip;
    Leading leading = Leading::none;
    std::string symbol;   // with Leading::symbol
    double progress = 0;  // with Leading::progress, 0…1
    std::string text;
    std::optional<std::string> help;
    std::optional<Quality> quality;  // with Shape::badge

    static ProbeUpdateBadgeContent of(const ProbeUpdateStatus& status);
    // A progress that is not finite counts as 0; clamped to 0…1.
    static double clampedProgress(double progress) noexcept;
    // Whole percent, halves away from zero (0.125 gives 13).
    static int percent(double progress) noexcept;
    static Placement placement(const std::optional<ProbeUpdateStatus>& status) noexcept;
};

}  // namespace kestrava
