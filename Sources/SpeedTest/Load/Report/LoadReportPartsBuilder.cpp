#include "SpeedTest/Load/Report/LoadReportPartsBuilder.hpp"

#include "SpeedTest/Load/LoadAnalysis/LoadNarrative.hpp"
#include "SpeedTest/Load/Report/LoadReportColors.hpp"

namespace kestrava {

LoadReportParts LoadReportPartsBuilder::make(const LoadRunSummary& summary, const LoadAnalysis& analysis,
                                             const std::optional<LoadReportChart>& pathChart,
                                             const std::optional<LoadReportChart>& mapDiagram) {
    (void)pathChart;
    (void)mapDiagram;
    LoadReportParts parts;
    parts.score = analysis.score;
    parts.gradeColor = LoadReportColors::grade(analysis.grade);
    parts.gradeTitle = std::string(title(analysis.grade));
    parts.verdict = analysis.verdict;
    parts.headline = LoadNarrative::headline(summary);
    parts.stressed = analysis.stressContext.has_value();
    parts.stressContext = analysis.stressContext.value_or("");
    return parts;
}

}  // namespace kestrava
