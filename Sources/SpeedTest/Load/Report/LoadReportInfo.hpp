#pragma once
#include <string>

namespace kestrava {

// What the user typed for one report.
struct LoadReportInfo {
    std::string client;
    std::string location;
    std::string technician;
    std::string notes;  // may hold line breaks

    bool operator==(const LoadReportInfo&) const = default;
};

}  // namespace kestrava
