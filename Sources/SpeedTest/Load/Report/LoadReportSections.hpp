#pragma once
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadTip.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/Report/LoadReportChart.hpp"
#include "SpeedTest/Map/PathMap/PathMap.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrava {

// The builders of the report's pieces. Each returns markup with every
// inserted text escaped, or "" when its data is missing.
struct LoadReportSections {
    using Rows = std::vector<std::pair<std::string, std::string>>;

    // The score as an arc on a ring; `color` is the grade's.
    static std::string ring(int score, const std::string& color, bool stressed);
    // The drop paragraph of the speed section, or "" without drops.
    static std::string drops(const std::vector<LoadRateStats>& stats);
    // The echo interval of the load stage in whole milliseconds.
    static int echoIntervalMs(const LoadRunSummary& summary);
    // "Linha do tempo", or "" without charts.
    static std::string timeline(const std::vector<LoadReportChart>& charts);

    // One highlight box; `label` is markup already.
    static std::string highlight(const std::string& color, const std::string& label, const std::string& value,
                                 const std::string& unit);
    // The three boxes of the summary and the speed box, one per line.
    static std::string highlights(const LoadRunSummary& summary, const LoadAnalysis& analysis);
    static std::string speedHighlight(const LoadRunSummary& summary);
    static std::string normalUseBox(const LoadAnalysis& analysis);
    static std::string findingsColumn(const std::string& title, const std::vector<LoadAnalysis::Finding>& findings,
                                      const std::string& empty);
    static std::string notes(const LoadAnalysis& analysis);
    static std::string componentsTable(const LoadAnalysis& analysis);

    static std::string pathSection(const LoadPath& path, const std::optional<LoadReportChart>& chart);
    static std::string pathCell(const LoadPath::Item* item);

    static std::string speedSection(const LoadAnalysis& analysis);
    // Plain text, not markup.
    static std::string speedPlain(const std::vector<LoadRateStats>& stats);

    static std::string tipsSection(const std::vector<LoadTip>& tips);
    // The host of an absolute address ("https://host:port/…"), or none.
    static std::optional<std::string> host(const std::string& address);
    // Plain text, not markup.
    static std::string method(const LoadRunSummary& summary);
    static Rows methodRows(const LoadRunSummary& summary);
    static std::string table(const Rows& rows);
    static std::string mapSection(const std::optional<PathMap>& map, const std::optional<LoadReportChart>& diagram);
    // `loadLossPercent`: the analysis's loss under load, shown in place of the
    // record's own figure when present.
    static Rows numbers(const LoadRunSummary& summary, std::optional<double> loadLossPercent = std::nullopt);
    static std::string glossary();

    static std::string base64(const std::string& bytes);
    // A figure: its title, the PNG inline and `caption` (markup) under it.
    static std::string figure(const LoadReportChart& chart, const std::string& caption);
};

}  // namespace kestrava
