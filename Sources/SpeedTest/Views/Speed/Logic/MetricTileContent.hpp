#pragma once
#include "DesignSystem/Logic/RgbColor.hpp"
#include "LanCore/Formatting/Quality.hpp"

#include <optional>
#include <string>

namespace kestrava {

// What one metric tile shows. A missing value is "—" with no unit and no
// grade; an empty footnote is a single blank so that tiles keep one height.
struct MetricTileContent {
    std::string id;
    std::string title;
    std::string value;
    std::optional<std::string> unit;
    std::string systemImage;
    RgbColor tint;
    std::string footnote;
    std::optional<Quality> quality;
    bool isActive = false;
    std::string help;

    bool operator==(const MetricTileContent&) const = default;
};

}  // namespace kestrava
