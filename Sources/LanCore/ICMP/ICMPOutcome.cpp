#include "LanCore/ICMP/ICMPOutcome.hpp"

#include <cerrno>
#include <ostream>

namespace kestrava {

std::optional<double> ICMPOutcome::rttMs() const noexcept {
    if (auto r = as<Reply>()) return r->rttMs;
    if (auto t = as<TimeExceeded>()) return t->rttMs;
    if (auto u = as<Unreachable>()) return u->rttMs;
    return std::nullopt;
}

std::optional<IPv4Address> ICMPOutcome::responder() const noexcept {
    if (auto r = as<Reply>()) return r->from;
    if (auto t = as<TimeExceeded>()) return t->from;
    if (auto u = as<Unreachable>()) return u->from;
    return std::nullopt;
}

bool ICMPOutcome::isHostUnreachableOnSend() const noexcept {
    // Linux refuses a send without any route with ENETUNREACH and one through
    // an "unreachable" route with EHOSTUNREACH: both mean no route to the target.
    auto f = as<Failed>();
    return f && (f->code == EHOSTUNREACH || f->code == ENETUNREACH);
}

std::ostream& operator<<(std::ostream& out, const ICMPOutcome& outcome) {
    if (auto r = outcome.as<ICMPOutcome::Reply>())
        return out << "reply(from: " << r->from << ", rttMs: " << r->rttMs << ", ttl: " << int(r->ttl) << ")";
    if (auto t = outcome.as<ICMPOutcome::TimeExceeded>())
        return out << "timeExceeded(from: " << t->from << ", rttMs: " << t->rttMs << ")";
    if (auto u = outcome.as<ICMPOutcome::Unreachable>())
        return out << "unreachable(from: " << u->from << ", rttMs: " << u->rttMs << ", code: " << int(u->code) << ")";
    if (auto f = outcome.as<ICMPOutcome::Failed>())
        return out << "failed(code: " << f->code << ", message: " << f->message << ")";
    return out << "timeout";
}

}  // namespace kestrava
