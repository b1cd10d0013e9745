#pragma once
#include <optional>
#include <string>

#include "LanCore/Formatting/Quality.hpp"

namespace kestrava {

// One figure tile of the live dashboard, ready for a MetricTile.
struct LoadFigureTile {
    enum class Tint { load, critical, latency, jitter, upload, download, secondary };

    std::string title;
    std::string value;
    std::string unit;
    std::string symbol;
    Tint tint = Tint::secondary;
    std::string footnote;
    std::optional<Quality> quality;
    bool active = false;

    friend bool operator==(const LoadFigureTile&, const LoadFigureTile&) = default;
};

}  // namespace kestrava
