#include "SpeedTest/Load/Report/LoadReportPartsBuilder.hpp"

#include "SpeedTest/Load/LoadAnalysis/LoadNarrative.hpp"
#include "SpeedTest/Load/Report/LoadReportColors.hpp"
#include "SpeedTest/Load/Report/LoadReportSections.hpp"

namespace kestrava {

LoadReportParts LoadReportPartsBuilder::make(const LoadRunSummary& summary, const LoadAnalysis& analysis,
                                             const std::optional<LoadReportChart>& pathChart,
                                             const std::optional<LoadReportChart>& mapDiagram) {
    using S = LoadReportSections;
    LoadReportParts parts;
    parts.graded = analysis.graded;
    parts.score = analysis.score;
    parts.gradeColor = analysis.graded ? LoadReportColors::grade(analysis.grade) : std::string(LoadReportColors::blue);
    parts.gradeTitle = analysis.graded ? std::string(title(analysis.grade)) : std::string();
    parts.verdict = analysis.verdict;
    parts.headline = LoadNarrative::headline(summary, analysis);
    parts.filled = analysis.ran.fill;
    parts.stressed = analysis.stressContext.has_value();
    parts.stressContext = analysis.stressContext.value_or("");
    parts.highlights = S::highlights(summary, analysis);
    parts.normalUseBox = S::normalUseBox(analysis);
    if (analysis.path) parts.pathSection = S::pathSection(*analysis.path, pathChart);
    parts.findingsColumns = S::findingsColumn("O que foi bom", analysis.positives(), "Nada a destacar.") +
                            S::findingsColumn("Pontos de atenção", analysis.problems(), "Nenhum problema encontrado.");
    parts.notes = S::notes(analysis);
    if (analysis.graded) parts.componentsTable = S::componentsTable(analysis);
    if (!analysis.rates.empty()) parts.speedSection = S::speedSection(analysis);
    const std::vector<LoadTip> tips = LoadAnalysis::prioritizedTips(analysis.tipTriggers, 2, 10);
    if (!tips.empty()) parts.tipsSection = S::tipsSection(tips);
    parts.methodText = S::method(summary);
    parts.methodTable = S::table(S::methodRows(summary));
    if (summary.pathMap) parts.mapSection = S::mapSection(summary.pathMap, mapDiagram);
    parts.numbersTable = S::table(S::numbers(summary, analysis.loadLossPercent));
    parts.glossary = S::glossary();
    return parts;
}

}  // namespace kestrava
