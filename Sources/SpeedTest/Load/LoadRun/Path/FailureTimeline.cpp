#include "SpeedTest/Load/LoadRun/Path/FailureTimeline.hpp"

#include <algorithm>

namespace kestrava::detail {

FailureTimeline::FailureTimeline(const std::vector<LoadSample>& samples) {
    struct Event {
        double t;
        Totals totals;
    };
    std::vector<Event> events;
    for (const auto& s : samples) {
        const auto& c = s.failures;
        const auto opening = c.refused + c.unreachable + c.probeLimit + c.probeRefused + c.other;
        const auto drops = c.reset + c.closedByPeer;
        const auto local = c.localPorts + c.localDescriptors;
        if (opening + drops + local > 0)
            events.push_back(
                {s.t, {static_cast<double>(opening), static_cast<double>(drops), static_cast<double>(local)}});
        if (c.connectTimeout + c.acceptTimeout > 0)
            events.push_back({s.t - 5, {static_cast<double>(c.connectTimeout + c.acceptTimeout), 0, 0}});
        if (c.stalled > 0) events.push_back({s.t - 10, {0, static_cast<double>(c.stalled), 0}});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
    prefix.push_back({});
    for (const auto& e : events) {
        times.push_back(e.t);
        Totals next = prefix.back();
        next.opening += e.totals.opening;
        next.drops += e.totals.drops;
        next.local += e.totals.local;
        prefix.push_back(next);
    }
}

FailureTimeline::Totals FailureTimeline::sum(double after, double through) const {
    const auto lo = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), after) - times.begin());
    const auto hi = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), through) - times.begin());
    if (hi <= lo) return {};
    return {prefix[hi].opening - prefix[lo].opening, prefix[hi].drops - prefix[lo].drops,
            prefix[hi].local - prefix[lo].local};
}

}  // namespace kestrava::detail
