#pragma once
#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"

#include <optional>
#include <string>

namespace kestrava {

// The report's colours as CSS hexadecimal texts.
struct LoadReportColors {
    LoadReportColors() = delete;

    static constexpr const char* green = "#1f8f4e";
    static constexpr const char* lightGreen = "#5a9e2f";
    static constexpr const char* amber = "#c98a06";
    static constexpr const char* orange = "#d4641a";
    static constexpr const char* red = "#c0392b";
    static constexpr const char* blue = "#1769aa";
    static constexpr const char* grey = "#5c6f82";
    static constexpr const char* ink = "#1b2430";

    static std::string grade(LoadAnalysis::Grade grade);
    static std::string quality(Quality quality);
    // The grade bands over a rounded score: above 89, 74, 59, 39.
    static std::string score(long score);
};

}  // namespace kestrava
