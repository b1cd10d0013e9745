#pragma once
#include <optional>
#include <string>

#include "SpeedTest/Load/LoadRun/Samples/LoadBreakingPoint.hpp"

namespace kestrava {

struct LoadAnalysis;
struct LoadRunSummary;

// A finished load run in one plain-language sentence.
struct LoadNarrative {
    LoadNarrative() = delete;

    // From the load path when the run has one, else from the breaking point,
    // the stable level and the end reason.
    static std::string headline(const LoadRunSummary& run);
    // The same from the run's analysis, for a holder that has one already.
    static std::string headline(const LoadRunSummary& run, const LoadAnalysis& analysis);

private:
    static std::string rawHeadline(const LoadRunSummary& run, const std::optional<LoadBreakingPoint>& breakingPoint);
};

}  // namespace kestrava
