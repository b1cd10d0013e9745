#pragma once
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {

// The texts of the summary card of one finished run, computed from the record
// and its analysis. Absent values leave their line out or show "—".
struct LoadSummaryTexts {
    LoadSummaryTexts() = delete;
    using Date = std::chrono::system_clock::time_point;

    static std::string title(bool isFromHistory);
    // Relative to `now` for a reopened run, the full date and time otherwise.
    static std::string date(const LoadRunSummary& run, bool isFromHistory, Date now);
    static std::string ringLabel(const LoadAnalysis& analysis);
    // "Estabilidade boa", "Estabilidade no limite: boa".
    static std::string gradeLine(const LoadAnalysis& analysis);

    struct Highlight {
        // neutral: nothing was measured, so the tile takes no grade colour.
        enum class Ink { excellent, critical, download, neutral };
        std::string title;
        std::string value;
        std::optional<std::string> unit;
        Ink ink = Ink::excellent;
        std::string symbol;
        friend bool operator==(const Highlight&, const Highlight&) = default;
    };
    static std::array<Highlight, 3> highlights(const LoadRunSummary& run, const LoadAnalysis& analysis);
    // "Em 01:23: <cause>." when the run broke.
    static std::optional<std::string> breakingNote(const LoadAnalysis& analysis);

    struct Row {
        std::string label;
        std::string value;
        friend bool operator==(const Row&, const Row&) = default;
    };
    // The figures grid, only the lines whose value is present.
    static std::vector<Row> rows(const LoadRunSummary& run, const LoadAnalysis& analysis);

    static std::optional<std::string> peakText(const LoadRunSummary& run);
    // Only when the network was filled: a target exists.
    static std::optional<std::string> backgroundText(const LoadRunSummary& run);
    // "↓ 94,3 Mbps · ↑ 88,8 Mbps"; a run stopped during calibration names
    // only the directions that carried something.
    static std::optional<std::string> peakThroughputText(const LoadRunSummary& run);
    // The loss is the analysis's, the one figure of it the findings read.
    static std::optional<std::string> latencyText(const LoadRunSummary& run, const LoadAnalysis& analysis);
    static std::optional<std::string> responseText(const LoadRunSummary& run);
    static std::optional<std::string> cpuText(const LoadRunSummary& run);
};

}  // namespace kestrava
