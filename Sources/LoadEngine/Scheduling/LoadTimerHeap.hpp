#pragma once
#include <cstdint>
#include <optional>

#include "Platform/Epoll/TimerHeap.hpp"

namespace kestrava::load {

// The deadlines of a worker's connections. Stale entries stay in the heap and
// are recognised by slot and serial when they come up.
class LoadTimerHeap {
public:
    struct Entry {
        std::uint64_t deadline = 0;
        std::int32_t slot = -1;
        std::uint32_t serial = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    void push(Entry entry) { heap_.push({instantFromNanoseconds(entry.deadline), entry.slot, entry.serial}); }
    // The heap must not be empty.
    Entry pop() {
        const auto e = heap_.pop();
        return {nanosecondsOf(e.at), e.fd, static_cast<std::uint32_t>(e.id)};
    }
    std::optional<std::uint64_t> earliest() const noexcept {
        if (auto first = heap_.earliest()) return nanosecondsOf(*first);
        return std::nullopt;
    }
    bool empty() const noexcept { return heap_.empty(); }
    std::size_t size() const noexcept { return heap_.size(); }
    void clear() noexcept { heap_.clear(); }

private:
    TimerHeap heap_;
};

}  // namespace kestrava::load
