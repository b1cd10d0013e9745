#pragma once
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/Report/LoadReportChart.hpp"
#include "SpeedTest/Load/Report/LoadReportParts.hpp"

#include <optional>

namespace kestrava {

// Writes the analysis-dependent parts of the report from the run and its analysis.
struct LoadReportPartsBuilder {
    LoadReportPartsBuilder() = delete;

    static LoadReportParts make(const LoadRunSummary& summary, const LoadAnalysis& analysis,
                                const std::optional<LoadReportChart>& pathChart,
                                const std::optional<LoadReportChart>& mapDiagram);
};

}  // namespace kestrava
