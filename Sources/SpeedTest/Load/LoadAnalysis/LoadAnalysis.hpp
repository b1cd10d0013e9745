#pragma once
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadTip.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadBreakingPoint.hpp"
#include "SpeedTest/Load/LoadRun/Throughput/LoadRateStats.hpp"

namespace kestrava {

struct LoadRunSummary;

// The judgement of one finished load run. A pure function of the record:
// repeating it gives the same result.
struct LoadAnalysis {
    enum class Grade { excellent, good, fair, poor, critical };

    struct Component {
        std::string name;
        double score = 0;
        double weight = 0;
        std::string detail;
        friend bool operator==(const Component&, const Component&) = default;
    };

    struct Finding {
        enum class Kind { positive, negative, attention, info };
        Kind kind = Kind::info;
        std::string title;
        std::optional<std::string> detail;
        std::optional<std::string> recommendation;

        // The kind's raw value followed by the title.
        std::string id() const;
        friend bool operator==(const Finding&, const Finding&) = default;
    };

    // One row of the "No uso normal" panel; identified by its label.
    struct NormalUseItem {
        std::string label;
        std::string value;
        std::optional<Quality> quality;
        std::string note;
        const std::string& id() const { return label; }
        friend bool operator==(const NormalUseItem&, const NormalUseItem&) = default;
    };

    // What of the run took place: a text or a tile says only what ran.
    struct Ran {
        bool downloadPeak = false;  // the peak download speed was measured
        bool uploadPeak = false;    // the peak upload speed was measured
        bool fill = false;          // background transfers kept the network full
        bool load = false;          // load connections were opened
        friend bool operator==(const Ran&, const Ran&) = default;
    };

    // Whether the run had a rupture, as every view of the run states it.
    enum class Rupture {
        notJudged,    // stopped during calibration: nothing to say
        none,         // no breaking point
        unconfirmed,  // the ramp stopped or went back on a breach that the analysis does not confirm
        confirmed,    // `breakingPoint` holds it
    };

    // The one finding of a run stopped during calibration.
    static constexpr std::string_view calibrationTitle = "Interrompido durante a calibração";

    // False for a run stopped during calibration: no score, grade, verdict of
    // the network or tips; `score` and `grade` are then only placeholders.
    bool graded = true;
    int score = 0;
    Grade grade = Grade::critical;
    std::string verdict;
    std::vector<Component> components;
    std::vector<Finding> findings;
    std::optional<LoadBreakingPoint> breakingPoint;
    std::optional<LoadPath> path;
    std::set<LoadTipTrigger> tipTriggers;
    std::optional<std::string> stressContext;
    std::vector<NormalUseItem> normalUse;
    std::vector<LoadRateStats> rates;
    Ran ran;
    Rupture rupture = Rupture::notJudged;
    // The highest level the run held: the load path's level without
    // perceptible loss, else the ramp's sustained level.
    std::optional<std::int64_t> sustained;
    // The echo loss while the connections were open, the one figure of it.
    std::optional<double> loadLossPercent;

    static LoadAnalysis analyze(const LoadRunSummary& run);
    static Ran whatRan(const LoadRunSummary& run);
    // The rupture of a graded run with the breaking point its analysis judged.
    static Rupture ruptureOf(const LoadRunSummary& run, const std::optional<LoadBreakingPoint>& judged);
    // No sample reached the load stage: the run ended during calibration,
    // whatever the fill's control group opened.
    static bool stoppedInCalibration(const LoadRunSummary& run);
    // The record's connection counters are the fill's control group's: the
    // run stopped during the fill, before its load.
    static bool countsControlGroup(const LoadRunSummary& run);

    std::vector<Finding> positives() const;
    // Negatives first, then the points of attention.
    std::vector<Finding> problems() const;
    std::vector<Finding> notes() const;
    std::vector<LoadTip> tips() const;

    // Highest first.
    static const std::vector<LoadTipTrigger>& tipPriority();
    static std::vector<LoadTip> prioritizedTips(const std::set<LoadTipTrigger>& triggers, std::size_t perTrigger,
                                                std::size_t total);

    friend bool operator==(const LoadAnalysis&, const LoadAnalysis&) = default;
};

std::string_view rawValue(LoadAnalysis::Grade grade);
std::optional<LoadAnalysis::Grade> loadGrade(std::string_view text);
std::string_view title(LoadAnalysis::Grade grade);
Quality quality(LoadAnalysis::Grade grade);

std::string_view rawValue(LoadAnalysis::Finding::Kind kind);
std::optional<LoadAnalysis::Finding::Kind> findingKind(std::string_view text);

}  // namespace kestrava
