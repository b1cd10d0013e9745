#pragma once
#include "Platform/UptimeClock.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrava {

// Timed wake-ups of a readiness loop, without a timer per connection: a binary
// min-heap ordered by `at` (children of i at 2i+1 and 2i+2). Entries are never
// removed early; the owner checks `fd` and `id` against its own table when an
// entry comes due and skips stale ones.
class TimerHeap {
public:
    struct Entry {
        UptimeInstant at{};
        int fd = -1;
        std::uint64_t id = 0;
    };

    bool empty() const noexcept { return items_.empty(); }
    std::size_t size() const noexcept { return items_.size(); }
    // The earliest entry; the heap must not be empty.
    const Entry& top() const noexcept { return items_.front(); }
    std::optional<UptimeInstant> earliest() const noexcept {
        if (items_.empty()) return std::nullopt;
        return items_.front().at;
    }

    void push(Entry entry);
    // Removes and returns the earliest entry; the heap must not be empty.
    Entry pop();
    // Removes the earliest entry when it is due (at <= now).
    std::optional<Entry> popDue(UptimeInstant now);
    void clear() noexcept { items_.clear(); }

private:
    std::vector<Entry> items_;
};

}  // namespace kestrava
