#pragma once
#include <QWidget>
#include <optional>

#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

namespace kestrava {

class LANSpeedModel;
class ProbeProblem;
class ProbeUpdateCenter;
class ProbeTagWithUpdate;

// Whether a discovered probe is ready, busy or behind a firewall, with its
// update badge when the update centre has a status for it. It never calls a
// probe ready that the screen's own problem card has just found closed, nor
// one our own test is running against.
class ProbeStatusBadge : public QWidget {
    Q_OBJECT
public:
    ProbeStatusBadge(const LANSpeedModel& model, const DiscoveredProbe& probe, ProbeUpdateCenter* center,
                     QWidget* parent = nullptr);

    // `ownTest`: our test runs against it (no chip); the next three: what the
    // last test of this destination found.
    enum class State { ownTest, busy, firewall, silent, incompatible, failed, ready };
    static State state(const LANSpeedModel& model, const DiscoveredProbe& probe);
    // What the last test's problem says of its destination.
    static State afterProblem(const ProbeProblem& problem);
    // The chip of a state; nothing for `ownTest` and `failed`.
    static QWidget* chip(State state, QWidget* parent);
    ProbeTagWithUpdate* tagged() const { return tagged_; }

private:
    ProbeTagWithUpdate* tagged_;
};

}  // namespace kestrava
