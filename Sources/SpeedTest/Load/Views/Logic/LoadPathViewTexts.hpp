#pragma once
#include <optional>
#include <string>

#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"

namespace kestrava {

// The colours, sizes and small texts of the load path section and table.
struct LoadPathViewTexts {
    LoadPathViewTexts() = delete;

    // Critical without a clear level, fair when a higher step lost health or
    // the equipment limited the run, else excellent.
    static Quality headlineQuality(const LoadPath& path);
    // max(health × 40 / 100, 3) points, in a 40-point track.
    static double healthBarWidth(std::int64_t health);

    enum class Dot { excellent, fair, critical, ring, none };
    static Dot dot(const LoadPath::Item& item);
    // The bandwidth column drops " Mbps".
    static std::string itemText(const LoadPath::Item& item);
    static std::string levelHeader(const LoadPath& path);
};

}  // namespace kestrava
