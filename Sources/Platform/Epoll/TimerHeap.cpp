#include "Platform/Epoll/TimerHeap.hpp"

#include <utility>

namespace kestrava {

void TimerHeap::push(Entry entry) {
    items_.push_back(entry);
    std::size_t i = items_.size() - 1;
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (items_[parent].at <= items_[i].at) break;
        std::swap(items_[parent], items_[i]);
        i = parent;
    }
}

TimerHeap::Entry TimerHeap::pop() {
    Entry first = items_.front();
    items_.front() = items_.back();
    items_.pop_back();
    std::size_t i = 0;
    const std::size_t n = items_.size();
    for (;;) {
        const std::size_t left = 2 * i + 1;
        const std::size_t right = left + 1;
        std::size_t smallest = i;
        if (left < n && items_[left].at < items_[smallest].at) smallest = left;
        if (right < n && items_[right].at < items_[smallest].at) smallest = right;
        if (smallest == i) break;
        std::swap(items_[i], items_[smallest]);
        i = smallest;
    }
    return first;
}

std::optional<TimerHeap::Entry> TimerHeap::popDue(UptimeInstant now) {
    if (items_.empty() || items_.front().at > now) return std::nullopt;
    return pop();
}

}  // namespace kestrava
