#pragma once
#include <QWidget>

#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

namespace kestrava {

class LANSpeedModel;
class ProbeUpdateCenter;
class ProbeTagWithUpdate;

// Whether a discovered probe is ready, busy or behind a firewall, with its
// update badge when the update centre has a status for it.
class ProbeStatusBadge : public QWidget {
    Q_OBJECT
public:
    ProbeStatusBadge(const LANSpeedModel& model, const DiscoveredProbe& probe, ProbeUpdateCenter* center,
                     QWidget* parent = nullptr);

    enum class State { busy, firewall, ready };
    static State state(const LANSpeedModel& model, const DiscoveredProbe& probe);
    ProbeTagWithUpdate* tagged() const { return tagged_; }

private:
    ProbeTagWithUpdate* tagged_;
};

}  // namespace kestrava
