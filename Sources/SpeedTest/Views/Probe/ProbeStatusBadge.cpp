#include "SpeedTest/Views/Probe/ProbeStatusBadge.hpp"

#include <QHBoxLayout>

#include "DesignSystem/QualityBadge.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"

namespace kestrava {

ProbeReadiness::Facts ProbeStatusBadge::facts(const LANSpeedModel& model, const DiscoveredProbe& probe) {
    const bool destination =
        model.targetMode() == LANTargetMode::discovered && model.selectedProbeAddress() == probe.address;
    ProbeReadiness::Facts f;
    f.ownRun = destination && model.isRunning();
    f.busy = probe.busy;
    f.tcpBlocked = model.tcpBlockedProbes().count(probe.address) > 0;
    // The problem card below speaks of this destination only.
    if (destination && model.probeProblem()) f.lastContact = contact(*model.probeProblem());
    return f;
}

ProbeStatusBadge::State ProbeStatusBadge::state(const LANSpeedModel& model, const DiscoveredProbe& probe) {
    return ProbeReadiness::state(facts(model, probe));
}

ProbeReadiness::Contact ProbeStatusBadge::contact(const ProbeProblem& problem) {
    using K = ProbeProblem::Kind;
    using C = ProbeReadiness::Contact;
    switch (problem.kind()) {
    case K::busy: return C::busy;
    case K::tcpBlocked: return C::firewall;
    case K::notRunning:
    case K::noResponse:
    case K::unreachable: return C::silent;
    case K::incompatible: return C::incompatible;
    case K::other: break;
    }
    return C::failed;
}

ProbeStatusBadge::State ProbeStatusBadge::afterProblem(const ProbeProblem& problem) {
    return ProbeReadiness::after(contact(problem));
}

QWidget* ProbeStatusBadge::chip(State state, QWidget* parent) {
    const auto c = ProbeReadiness::chip(state);
    if (!c) return nullptr;
    return new QualityBadge(c->quality, QString::fromUtf8(c->text.data(), static_cast<qsizetype>(c->text.size())),
                            parent);
}

ProbeStatusBadge::ProbeStatusBadge(const LANSpeedModel& model, const DiscoveredProbe& probe, ProbeUpdateCenter* center,
                                   QWidget* parent)
    : ProbeStatusBadge(facts(model, probe), probe, center, parent) {}

ProbeStatusBadge::ProbeStatusBadge(const ProbeReadiness::Facts& facts, const DiscoveredProbe& probe,
                                   ProbeUpdateCenter* center, QWidget* parent)
    : QWidget(parent), state_(ProbeReadiness::state(facts)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    tagged_ = new ProbeTagWithUpdate(
        probe, [s = state_](QWidget* owner) { return chip(s, owner); }, center, this);
    row->addWidget(tagged_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace kestrava
