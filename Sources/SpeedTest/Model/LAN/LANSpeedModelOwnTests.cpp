// This computer's own probe tests, and what they mean for the shared list:
// a probe busy with one of them is not busy to the list's readers, and is
// free again the moment it ends.
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Model/LAN/ProbeSelection.hpp"

#include <algorithm>
#include <limits>

namespace kestrava {

LANSpeedModel::OwnTestEnd LANSpeedModel::ownTestStarted(std::vector<IPv4Address> probes,
                                                        std::set<IPv4Address> clients) {
    const std::uint64_t serial = beginOwnRun(false, std::move(probes), std::move(clients));
    return [this, alive = weakAlive_, serial](bool turnedAwayBusy) {
        if (alive.lock()) endOwnRun(serial, turnedAwayBusy);
    };
}

LANSpeedModel::OwnTestHook LANSpeedModel::ownTestHook() {
    return [this, alive = weakAlive_](std::vector<IPv4Address> probes, std::set<IPv4Address> clients) -> OwnTestEnd {
        if (!alive.lock()) return [](bool) {};
        return ownTestStarted(std::move(probes), std::move(clients));
    };
}

bool LANSpeedModel::heldByOwnTest(IPv4Address probe) const {
    return std::any_of(ownRuns_.begin(), ownRuns_.end(), [&](const OwnRun& run) {
        return run.active && std::find(run.probes.begin(), run.probes.end(), probe) != run.probes.end();
    });
}

DiscoveredProbe LANSpeedModel::forNewTest(DiscoveredProbe probe) const {
    if (heldByOwnTest(probe.address)) probe.busy = true;
    return probe;
}

std::uint64_t LANSpeedModel::beginOwnRun(bool lanTest, std::vector<IPv4Address> probes, std::set<IPv4Address> clients) {
    ownRuns_.push_back(OwnRun{++runSerial_, true, 0, lanTest, std::move(probes), std::move(clients)});
    notify(Property::ownTests);
    return runSerial_;
}

void LANSpeedModel::endOwnRun(std::uint64_t serial, bool turnedAwayBusy) {
    const auto run =
        std::find_if(ownRuns_.begin(), ownRuns_.end(), [&](const OwnRun& r) { return r.active && r.serial == serial; });
    if (run == ownRuns_.end()) return;
    run->active = false;
    run->endedAt = ++endedRuns_;
    run->turnedAway = turnedAwayBusy;
    // Copied: the observers told below may start another run.
    const OwnRun ended = *run;
    dropEndedRuns();
    // A probe that was busy with this test is free again the moment it
    // ends, unless it turned the test away as busy with another.
    if (!turnedAwayBusy) freeFromOwnRun(ended);
    notify(Property::ownTests);
}

std::vector<LANSpeedModel::OwnRun> LANSpeedModel::freeingRuns(std::uint64_t since) const {
    std::vector<OwnRun> out;
    for (const auto& run : ownRuns_)
        if (run.active ? run.lanTest : run.endedAt > since && !run.turnedAway) out.push_back(run);
    return out;
}

void LANSpeedModel::freeFromOwnRun(const OwnRun& run) {
    auto probes = probes_;
    auto busy = busyMessages_;
    for (auto& p : probes) {
        if (!p.busy || std::find(run.probes.begin(), run.probes.end(), p.address) == run.probes.end()) continue;
        const auto text = busy.find(p.address);
        if (!ProbeSelection::busyWithOneOf(text == busy.end() ? std::nullopt : std::optional(text->second),
                                           run.clients))
            continue;
        p.busy = false;
        busy.erase(p.address);
    }
    assign(probes_, std::move(probes), Property::probes);
    assign(busyMessages_, std::move(busy), Property::busyMessages);
}

void LANSpeedModel::searchEnded(std::uint64_t since) {
    if (const auto it = searches_.find(since); it != searches_.end()) searches_.erase(it);
    dropEndedRuns();
}

void LANSpeedModel::dropEndedRuns() {
    // An ended run matters only to a search in flight that it overlapped.
    const std::uint64_t oldest = searches_.empty() ? std::numeric_limits<std::uint64_t>::max() : *searches_.begin();
    std::erase_if(ownRuns_, [&](const OwnRun& run) { return !run.active && run.endedAt <= oldest; });
}

}  // namespace kestrava
