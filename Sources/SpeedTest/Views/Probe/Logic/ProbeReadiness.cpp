#include "SpeedTest/Views/Probe/Logic/ProbeReadiness.hpp"

namespace kestrava {

ProbeReadiness::State ProbeReadiness::state(const Facts& facts) {
    // Our own run holds the probe's one test slot: "pronto" would promise it.
    if (facts.ownRun) return State::ownTest;
    if (facts.busy) return State::busy;
    if (facts.tcpBlocked) return State::firewall;
    // The screen's notice speaks of this contact: the chip says the same.
    if (facts.lastContact) return after(*facts.lastContact);
    if (!facts.usable) return State::unusable;
    return State::ready;
}

ProbeReadiness::State ProbeReadiness::after(Contact contact) {
    switch (contact) {
    case Contact::busy: return State::busy;
    case Contact::firewall: return State::firewall;
    case Contact::silent: return State::silent;
    case Contact::incompatible: return State::incompatible;
    case Contact::failed: break;
    }
    return State::failed;
}

ProbeReadiness::Contact ProbeReadiness::contact(ProbeFailure::Kind failure) {
    using K = ProbeFailure::Kind;
    switch (failure) {
    case K::refused:
    case K::timeout:
    case K::unreachable:
    case K::noResponse:
    case K::stalled: return Contact::silent;
    case K::busy: return Contact::busy;
    case K::incompatible: return Contact::incompatible;
    case K::udpBlocked: return Contact::firewall;
    // This computer's interface or socket, a refused request or a broken
    // exchange: the probe answered, but nothing says it is ready.
    case K::interface:
    case K::protocolViolation:
    case K::limits:
    case K::probeError:
    case K::socket:
    case K::closed: break;
    }
    return Contact::failed;
}

std::optional<ProbeReadiness::Chip> ProbeReadiness::chip(State state) {
    switch (state) {
    case State::busy: return Chip{Quality::fair, "ocupado"};
    case State::firewall: return Chip{Quality::poor, "firewall"};
    case State::silent: return Chip{Quality::poor, "sem resposta"};
    case State::incompatible: return Chip{Quality::poor, "incompatível"};
    case State::ready: return Chip{Quality::excellent, "pronto"};
    case State::ownTest:
    case State::failed:
    case State::unusable: break;
    }
    return std::nullopt;
}

}  // namespace kestrava
