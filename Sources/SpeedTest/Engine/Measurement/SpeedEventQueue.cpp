#include "SpeedTest/Engine/Measurement/SpeedEventQueue.hpp"

#include <algorithm>

namespace kestrava {

namespace {

// How far back from the newest event a live reading looks for one of its kind.
constexpr std::size_t coalesceReach = 16;

}  // namespace

bool SpeedEventQueue::isLiveReading(const SpeedEvent& event) noexcept {
    return event.as<SpeedProgress>() || event.as<UDPLiveProgress>() || event.as<SpeedEvent::ProbeCPU>() ||
           event.as<SpeedEvent::Status>();
}

void SpeedEventQueue::push(SpeedEvent event) {
    if (events_.size() < limit_ || !isLiveReading(event)) {
        events_.push_back(std::move(event));
        return;
    }
    const std::size_t reach = std::min(coalesceReach, events_.size());
    for (std::size_t back = 0; back < reach; ++back) {
        SpeedEvent& queued = events_[events_.size() - 1 - back];
        if (queued.value().index() == event.value().index()) {
            queued = std::move(event);
            return;
        }
    }
}

std::optional<SpeedEvent> SpeedEventQueue::pop() {
    if (events_.empty()) return std::nullopt;
    SpeedEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

}  // namespace kestrava
