#pragma once
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/Report/LoadReportChart.hpp"
#include "SpeedTest/Load/Report/LoadReportIdentity.hpp"
#include "SpeedTest/Load/Report/LoadReportInfo.hpp"
#include "SpeedTest/Load/Report/LoadReportParts.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// The report of a finished load run as one self-contained HTML document.
// Pure: the same inputs give the same text.
struct LoadReportHTML {
    // "&", "<", ">" and the double quote, in that order; nothing else.
    static std::string escape(std::string_view text);
    // The numbered headings (class "num…") renumbered 1, 2, 3… in document order.
    static std::string numberSections(std::string_view html);
    static std::vector<std::string> uniqued(const std::vector<std::string>& texts);
    // Every space of the text between a number and its unit, and after an
    // arrow, made a no-break space: a figure never ends a line apart from its
    // unit. Tags and the style sheet are left as they are.
    static std::string glueUnits(std::string_view html);

    static std::string make(const LoadRunSummary& summary, const LoadReportParts& parts, const LoadReportInfo& info,
                            const std::vector<LoadReportChart>& charts, const LoadReportIdentity& identity,
                            std::chrono::system_clock::time_point issuedAt);
    // The document with every part written from the run's analysis.
    static std::string make(const LoadRunSummary& summary, const LoadAnalysis& analysis, const LoadReportInfo& info,
                            const std::vector<LoadReportChart>& charts, const std::optional<LoadReportChart>& pathChart,
                            const std::optional<LoadReportChart>& mapDiagram, const LoadReportIdentity& identity,
                            std::chrono::system_clock::time_point issuedAt);
};

}  // namespace kestrava
