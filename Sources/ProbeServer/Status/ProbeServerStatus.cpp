#include "ProbeServer/Status/ProbeServerStatus.hpp"

#include <deque>

namespace kestrava {

void ProbeServerStatus::append(ProbeTestRecord record) {
    last = record;
    recent.push_back(std::move(record));
    if (recent.size() > recentLimit)
        recent.erase(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(recent.size() - recentLimit));
}

std::vector<ProbeTestRecord> ProbeServerStatus::lastRound() const {
    constexpr std::size_t longestRound = 5;
    constexpr double longestGap = 120;
    if (recent.empty()) return last ? std::vector<ProbeTestRecord>{*last} : std::vector<ProbeTestRecord>{};

    const ProbeTestRecord& newest = recent.back();
    std::deque<const ProbeTestRecord*> round{&newest};
    for (auto it = recent.rbegin() + 1; it != recent.rend(); ++it) {
        if (it->peer != newest.peer) break;
        double gap = std::chrono::duration<double>(round.front()->date - it->date).count();
        if (!(gap < longestGap)) break;  // also a gap that is not a number
        round.push_front(&*it);
    }
    while (round.size() > longestRound) round.pop_front();
    std::vector<ProbeTestRecord> out;
    out.reserve(round.size());
    for (const ProbeTestRecord* r : round) out.push_back(*r);
    return out;
}

}  // namespace kestrava
