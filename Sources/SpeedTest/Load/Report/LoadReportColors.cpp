#include "SpeedTest/Load/Report/LoadReportColors.hpp"

namespace kestrava {

std::string LoadReportColors::grade(LoadAnalysis::Grade grade) {
    switch (grade) {
    case LoadAnalysis::Grade::excellent: return green;
    case LoadAnalysis::Grade::good: return lightGreen;
    case LoadAnalysis::Grade::fair: return amber;
    case LoadAnalysis::Grade::poor: return orange;
    case LoadAnalysis::Grade::critical: return red;
    }
    return red;
}

std::string LoadReportColors::quality(Quality quality) {
    switch (quality) {
    case Quality::excellent: return green;
    case Quality::good: return lightGreen;
    case Quality::fair: return amber;
    case Quality::poor: return orange;
    case Quality::critical: return red;
    }
    return red;
}

std::string LoadReportColors::score(long score) {
    if (score > 89) return green;
    if (score > 74) return lightGreen;
    if (score > 59) return amber;
    if (score > 39) return orange;
    return red;
}

}  // namespace kestrava
