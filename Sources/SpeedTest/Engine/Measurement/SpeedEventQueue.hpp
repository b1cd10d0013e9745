#pragma once
#include "SpeedTest/Engine/Measurement/SpeedEvent.hpp"

#include <cstddef>
#include <deque>
#include <optional>

namespace kestrava {

// The events an engine yielded and its observer has not taken yet, bounded so
// that a slow observer cannot grow it without end: once full, a live reading
// (progress, status line, CPU figure) replaces the newest queued reading of
// its kind, or is dropped; every other event (phases, results, warnings) is
// always kept. Not locked: its owner guards it.
class SpeedEventQueue {
public:
    static constexpr std::size_t defaultLimit = 4096;

    explicit SpeedEventQueue(std::size_t limit = defaultLimit) : limit_(limit) {}

    void push(SpeedEvent event);
    std::optional<SpeedEvent> pop();
    bool empty() const noexcept { return events_.empty(); }
    std::size_t size() const noexcept { return events_.size(); }

    // Superseded by a later reading of the same kind.
    static bool isLiveReading(const SpeedEvent& event) noexcept;

private:
    std::size_t limit_;
    std::deque<SpeedEvent> events_;
};

}  // namespace kestrava
