#include "SpeedTest/Views/Probe/ProbeSearchRounds.hpp"

#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"

namespace kestrava {

void ProbeSearchRounds::round(bool first, const ScreenTask::Run& run) {
    // The run is cancelled once the screen is hidden, gone or on another
    // key, so a late answer of the model schedules nothing (and touches no
    // screen that is gone).
    auto next = [this, run] {
        if (run.isCancelled()) return;
        run.sleep(steps_.pause(), [this](const ScreenTask::Run& later) { round(false, later); });
    };
    if (steps_.busy(first)) {
        next();
        return;
    }
    if (steps_.searching) steps_.searching();
    const bool silent = steps_.silent ? steps_.silent(first) : !first || lan_.hasDiscovered();
    lan_.refreshProbes(steps_.context(), silent, next);
}

}  // namespace kestrava
