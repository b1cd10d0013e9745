#include "SpeedTest/Engine/Measurement/ActivityClock.hpp"

namespace kestrava {

namespace {
// Readings come from several threads; one taken just before another's begin
// must not wrap round to centuries.
std::uint64_t span(std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; }
}  // namespace

void ActivityClock::begin(std::uint64_t now) {
    std::lock_guard lock(mutex_);
    if (state_.active == 0) state_.since = now;
    ++state_.active;
}

void ActivityClock::end(std::uint64_t now) {
    std::lock_guard lock(mutex_);
    if (state_.active <= 0) return;
    if (state_.active == 1) state_.accumulated += span(state_.since, now);
    --state_.active;
}

double ActivityClock::activeSeconds(std::uint64_t now) const {
    std::lock_guard lock(mutex_);
    std::uint64_t total = state_.accumulated;
    if (state_.active >= 1) total += span(state_.since, now);
    return static_cast<double>(total) / 1e9;
}

ActivityClock::State ActivityClock::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

}  // namespace kestrava
