#pragma once
#include <cstdint>
#include <optional>

#include "Platform/Epoll/TimerHeap.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava::load {

// The deadlines of a worker's connections. Stale entries stay in the heap and
// are recognised by slot and serial when they come up.
class LoadTimerHeap {
public:
    struct Entry {
        UptimeInstant deadline{};
        std::int32_t slot = -1;
        std::uint32_t serial = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    void push(Entry entry) { heap_.push({entry.deadline, entry.slot, entry.serial}); }
    // The heap must not be empty.
    Entry pop() {
        const auto e = heap_.pop();
        return {e.at, e.fd, static_cast<std::uint32_t>(e.id)};
    }
    std::optional<UptimeInstant> earliest() const noexcept { return heap_.earliest(); }
    bool empty() const noexcept { return heap_.empty(); }
    std::size_t size() const noexcept { return heap_.size(); }
    void clear() noexcept { heap_.clear(); }

private:
    TimerHeap heap_;
};

}  // namespace kestrava::load
