#include "SpeedTest/Engine/Measurement/ActivityClock.hpp"

namespace kestrava {

namespace {
// Readings come from several threads; one taken just before another's begin
// must not wrap round to centuries.
Duration span(UptimeInstant from, UptimeInstant to) { return to > from ? to - from : Duration::zero(); }
}  // namespace

void ActivityClock::begin(UptimeInstant now) {
    std::lock_guard lock(mutex_);
    if (state_.active == 0) state_.since = now;
    ++state_.active;
}

void ActivityClock::end(UptimeInstant now) {
    std::lock_guard lock(mutex_);
    if (state_.active <= 0) return;
    if (state_.active == 1) state_.accumulated += span(state_.since, now);
    --state_.active;
}

double ActivityClock::activeSeconds(UptimeInstant now) const {
    std::lock_guard lock(mutex_);
    Duration total = state_.accumulated;
    if (state_.active >= 1) total += span(state_.since, now);
    return secondsOf(total);
}

ActivityClock::State ActivityClock::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

}  // namespace kestrava
