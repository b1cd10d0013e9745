#include "SpeedTest/Views/Probe/ProbeStatusBadge.hpp"

#include <QHBoxLayout>

#include "DesignSystem/QualityBadge.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"

namespace kestrava {

ProbeStatusBadge::State ProbeStatusBadge::state(const LANSpeedModel& model, const DiscoveredProbe& probe) {
    const bool destination =
        model.targetMode() == LANTargetMode::discovered && model.selectedProbeAddress() == probe.address;
    // Our own run keeps the probe busy; "pronto" would promise a slot it does not have.
    if (destination && model.isRunning()) return State::ownTest;
    if (probe.busy) return State::busy;
    if (model.tcpBlockedProbes().count(probe.address)) return State::firewall;
    // The problem card below speaks of this destination: the chip says the same.
    if (destination && model.probeProblem()) return afterProblem(*model.probeProblem());
    return State::ready;
}

ProbeStatusBadge::State ProbeStatusBadge::afterProblem(const ProbeProblem& problem) {
    using K = ProbeProblem::Kind;
    switch (problem.kind()) {
    case K::busy: return State::busy;
    case K::tcpBlocked: return State::firewall;
    case K::notRunning:
    case K::noResponse:
    case K::unreachable: return State::silent;
    case K::incompatible: return State::incompatible;
    case K::other: break;
    }
    return State::failed;
}

QWidget* ProbeStatusBadge::chip(State state, QWidget* parent) {
    switch (state) {
    case State::ownTest:
    case State::failed: return nullptr;
    case State::busy: return new QualityBadge(Quality::fair, QStringLiteral("ocupado"), parent);
    case State::firewall: return new QualityBadge(Quality::poor, QStringLiteral("firewall"), parent);
    case State::silent: return new QualityBadge(Quality::poor, QStringLiteral("sem resposta"), parent);
    case State::incompatible: return new QualityBadge(Quality::poor, QStringLiteral("incompatível"), parent);
    case State::ready: break;
    }
    return new QualityBadge(Quality::excellent, QStringLiteral("pronto"), parent);
}

ProbeStatusBadge::ProbeStatusBadge(const LANSpeedModel& model, const DiscoveredProbe& probe, ProbeUpdateCenter* center,
                                   QWidget* parent)
    : QWidget(parent) {
    const State s = state(model, probe);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    tagged_ = new ProbeTagWithUpdate(
        probe, [s](QWidget* owner) { return chip(s, owner); }, center, this);
    row->addWidget(tagged_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace kestrava
