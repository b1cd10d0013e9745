#pragma once
#include <optional>
#include <string>
#include <vector>

#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartModel.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Throughput/LoadRateStats.hpp"

namespace kestrava {

// The symbols, colours and small texts of the result views.
struct LoadResultTexts {
    LoadResultTexts() = delete;

    struct Mark {
        std::string symbol;
        LoadChartModel::Ink ink;
    };
    static Mark findingMark(LoadAnalysis::Finding::Kind kind);

    // None: the primary colour (no request).
    static std::optional<Quality> sustainedQuality(const LoadRateStats& rate);
    // "—" without a request, the time below half the request, or "nunca";
    // `poor` when there was such time.
    struct BelowHalf {
        std::string text;
        bool poor = false;
    };
    static BelowHalf belowHalf(const LoadRateStats& rate);
    // "—" for an absent speed.
    static std::string speed(std::optional<double> mbps);
    // The speeds of one row of a table in one unit, the one its largest takes
    // ("0,13 Mbps" beside "88,8 Mbps", never "127 Kbps"); "—" for an absent one.
    static std::vector<std::string> rowSpeeds(const std::vector<std::optional<double>>& mbps);
    static std::string tipsTitle(std::size_t count);
};

}  // namespace kestrava
