#pragma once
#include <cstdint>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {

// Whether a finished run broke, told the same by every view of it: the
// summary card's tile and the line of the list of earlier runs.
struct LoadRupture {
    enum class Kind {
        notMeasured,  // stopped during calibration: no load, nothing to tell
        none,
        // The ramp stopped or went back on a breach its analysis does not confirm.
        unconfirmed,
        confirmed,
    };
    Kind kind = Kind::none;
    std::int64_t level = 0;  // where it broke, when confirmed

    static LoadRupture of(const LoadRunSummary& run, const LoadAnalysis& analysis);
    // Confirmed or not, something broke.
    bool happened() const { return kind == Kind::unconfirmed || kind == Kind::confirmed; }

    friend bool operator==(const LoadRupture&, const LoadRupture&) = default;
};

}  // namespace kestrava
