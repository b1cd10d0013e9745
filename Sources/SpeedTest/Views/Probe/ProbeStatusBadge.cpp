#include "SpeedTest/Views/Probe/ProbeStatusBadge.hpp"

#include <QHBoxLayout>

#include "DesignSystem/QualityBadge.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"

namespace kestrava {

ProbeStatusBadge::State ProbeStatusBadge::state(const LANSpeedModel& model, const DiscoveredProbe& probe) {
    if (probe.busy) return State::busy;
    if (model.tcpBlockedProbes().count(probe.address)) return State::firewall;
    return State::ready;
}

ProbeStatusBadge::ProbeStatusBadge(const LANSpeedModel& model, const DiscoveredProbe& probe, ProbeUpdateCenter* center,
                                   QWidget* parent)
    : QWidget(parent) {
    const State s = state(model, probe);
    auto chip = [s](QWidget* owner) -> QWidget* {
        switch (s) {
        case State::busy: return new QualityBadge(Quality::fair, QStringLiteral("ocupado"), owner);
        case State::firewall: return new QualityBadge(Quality::poor, QStringLiteral("firewall"), owner);
        case State::ready: break;
        }
        return new QualityBadge(Quality::excellent, QStringLiteral("pronto"), owner);
    };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    tagged_ = new ProbeTagWithUpdate(probe, chip, center, this);
    row->addWidget(tagged_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace kestrava
