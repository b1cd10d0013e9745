#pragma once
#include <QWidget>
#include <optional>

#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeReadiness.hpp"

namespace kestrava {

class LANSpeedModel;
class ProbeProblem;
class ProbeUpdateCenter;
class ProbeTagWithUpdate;

// Whether a probe is ready, busy or behind a firewall, with its update badge
// when the update centre has a status for it. It never calls a probe ready
// that the screen's own problem card has just found closed, nor one our own
// test is running against (ProbeReadiness holds that rule for every screen).
class ProbeStatusBadge : public QWidget {
    Q_OBJECT
public:
    // The LAN screen's chip for a discovered probe.
    ProbeStatusBadge(const LANSpeedModel& model, const DiscoveredProbe& probe, ProbeUpdateCenter* center,
                     QWidget* parent = nullptr);
    // Any screen's chip, from what that screen knows of the probe.
    ProbeStatusBadge(const ProbeReadiness::Facts& facts, const DiscoveredProbe& probe, ProbeUpdateCenter* center,
                     QWidget* parent = nullptr);

    using State = ProbeReadiness::State;
    static State state(const LANSpeedModel& model, const DiscoveredProbe& probe);
    // What the LAN model knows of a discovered probe.
    static ProbeReadiness::Facts facts(const LANSpeedModel& model, const DiscoveredProbe& probe);
    // What the last test's problem says of its destination.
    static State afterProblem(const ProbeProblem& problem);
    static ProbeReadiness::Contact contact(const ProbeProblem& problem);
    // The chip of a state; nothing for `ownTest`, `failed` and `unusable`.
    static QWidget* chip(State state, QWidget* parent);
    State shownState() const { return state_; }
    ProbeTagWithUpdate* tagged() const { return tagged_; }

private:
    State state_;
    ProbeTagWithUpdate* tagged_;
};

}  // namespace kestrava
