#include "SpeedTest/Load/Views/Logic/LoadRupture.hpp"

namespace kestrava {

LoadRupture LoadRupture::of(const LoadRunSummary& run, const LoadAnalysis& analysis) {
    if (!analysis.graded) return {Kind::notMeasured, 0};
    if (analysis.breakingPoint) return {Kind::confirmed, analysis.breakingPoint->level};
    // A breach the ramp only marked and the analysis does not confirm leaves nothing.
    if (run.breakingPoint && run.settings.stopAction != LoadStopAction::mark) return {Kind::unconfirmed, 0};
    return {Kind::none, 0};
}

}  // namespace kestrava
