#include "SpeedTest/Load/Views/Logic/LoadRupture.hpp"

namespace kestrava {

LoadRupture LoadRupture::of(const LoadRunSummary& run, const LoadAnalysis& analysis) {
    if (!analysis.graded) return {Kind::notMeasured, 0};
    // The analysis's own rule, so the views and the report never disagree.
    switch (LoadAnalysis::ruptureOf(run, analysis.breakingPoint)) {
    case LoadAnalysis::Rupture::confirmed: return {Kind::confirmed, analysis.breakingPoint->level};
    case LoadAnalysis::Rupture::unconfirmed: return {Kind::unconfirmed, 0};
    case LoadAnalysis::Rupture::notJudged:
    case LoadAnalysis::Rupture::none: break;
    }
    return {Kind::none, 0};
}

}  // namespace kestrava
