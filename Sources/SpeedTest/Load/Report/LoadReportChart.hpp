#pragma once
#include <string>

namespace kestrava {

// One figure of the report; `png` holds the image bytes.
struct LoadReportChart {
    std::string title;
    std::string caption;
    std::string png;

    bool operator==(const LoadReportChart&) const = default;
};

}  // namespace kestrava
