#pragma once
#include "SpeedTest/Load/Report/LoadReportChart.hpp"

#include <optional>
#include <string>

namespace kestrava {

// The blocks of the report that come from the run's analysis, charts and path
// map, already written as HTML by their builders; the document places them.
// An absent optional part leaves its section (and its number) out.
struct LoadReportParts {
    bool graded = true;         // false: stopped during calibration, no score
    int score = 0;              // 0…100
    std::string gradeColor;     // "#1f8f4e" …
    std::string gradeTitle;     // "Boa" …
    std::string verdict;        // plain text
    std::string headline;       // plain text
    bool filled = false;        // background transfers kept the network full
    bool stressed = false;      // the analysis has a stress context
    std::string stressContext;  // plain text, shown when `stressed`
    std::string highlights;     // the highlight boxes
    std::string normalUseBox;
    std::optional<std::string> pathSection;
    std::string findingsColumns;  // the two finding columns
    std::string notes;
    std::string componentsTable;
    std::optional<std::string> speedSection;
    std::optional<std::string> tipsSection;
    std::string methodText;  // plain text
    std::string methodTable;
    std::optional<std::string> mapSection;
    std::string numbersTable;
    std::string glossary;
};

}  // namespace kestrava
