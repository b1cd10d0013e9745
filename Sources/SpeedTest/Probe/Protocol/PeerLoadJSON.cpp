#include "SpeedTest/Probe/Protocol/PeerLoadJSON.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "SpeedTest/Probe/Protocol/ProbeJSON.hpp"

namespace kestrava {

using json = nlohmann::json;
using J = ProbeJSON;
using namespace load;

json PeerLoadJSON::traffic(const LoadTraffic& t) {
    if (auto* h = std::get_if<LoadTraffic::Hold>(&t.value))
        return json{{"kind", "hold"}, {"checkSeconds", J::number(h->checkSeconds)}};
    if (auto* r = std::get_if<LoadTraffic::Requests>(&t.value))
        return json{{"kind", "requests"},
                    {"perSecond", J::number(r->perSecond)},
                    {"requestBytes", r->requestBytes},
                    {"responseBytes", r->responseBytes}};
    const auto& s = std::get<LoadTraffic::Stream>(t.value);
    return json{{"kind", "stream"},
                {"direction", std::string(rawValue(s.direction))},
                {"kbpsPerConnection", s.kbpsPerConnection}};
}

json PeerLoadJSON::plan(const LoadPlan& p) {
    if (auto* c = std::get_if<LoadPlan::Concurrent>(&p.value))
        return json{{"kind", "concurrent"},
                    {"connections", c->connections},
                    {"openPerSecond", J::number(c->openPerSecond)},
                    {"traffic", traffic(c->traffic)}};
    if (auto* ch = std::get_if<LoadPlan::Churn>(&p.value))
        return json{{"kind", "churn"},
                    {"perSecond", J::number(ch->perSecond)},
                    {"requestBytes", ch->requestBytes},
                    {"responseBytes", ch->responseBytes}};
    return json{{"kind", "idle"}};
}

namespace {

std::optional<double> number(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Truncated toward zero, negatives 0; beyond the 64-bit range (or not finite) clamped.
std::int64_t whole(std::optional<double> v) {
    if (!v || std::isnan(*v) || *v <= 0) return 0;
    if (*v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::trunc(*v));
}

std::optional<std::string> kindOf(const json& o) {
    if (!o.is_object()) return std::nullopt;
    auto it = o.find("kind");
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::optional<LoadPlan> PeerLoadJSON::planFrom(const json& o) noexcept {
    try {
        auto kind = kindOf(o);
        if (!kind) return std::nullopt;
        if (*kind == "idle") return LoadPlan::idle();
        if (*kind == "churn") {
            auto perSecond = number(o, "perSecond");
            if (!perSecond) return std::nullopt;
            return LoadPlan::churn(*perSecond, whole(number(o, "requestBytes")), whole(number(o, "responseBytes")));
        }
        if (*kind != "concurrent") return std::nullopt;
        auto t = o.find("traffic");
        auto openPerSecond = number(o, "openPerSecond");
        if (t == o.end() || !t->is_object() || !openPerSecond) return std::nullopt;
        auto trafficKind = kindOf(*t);
        if (!trafficKind) return std::nullopt;
        LoadTraffic traffic;
        if (*trafficKind == "hold") {
            traffic = LoadTraffic::hold(number(*t, "checkSeconds").value_or(0));
        } else if (*trafficKind == "requests") {
            auto perSecond = number(*t, "perSecond");
            if (!perSecond) return std::nullopt;
            traffic = LoadTraffic::requests(*perSecond, whole(number(*t, "requestBytes")),
                                            whole(number(*t, "responseBytes")));
        } else if (*trafficKind == "stream") {
            auto d = t->find("direction");
            if (d == t->end() || !d->is_string()) return std::nullopt;
            auto direction = loadStreamDirection(d->get<std::string>());
            if (!direction) return std::nullopt;
            traffic = LoadTraffic::stream(*direction, whole(number(*t, "kbpsPerConnection")));
        } else {
            return std::nullopt;
        }
        return LoadPlan::concurrent(whole(number(o, "connections")), *openPerSecond, std::move(traffic));
    } catch (...) {
        return std::nullopt;
    }
}

json PeerLoadJSON::snapshot(const LoadSnapshot& s) {
    json j{{"elapsed", J::number(s.elapsed)},
           {"interval", J::number(s.interval)},
           {"active", s.active},
           {"opening", s.opening},
           {"target", s.target},
           {"attempts", s.attempts},
           {"established", s.established},
           {"accepted", s.accepted},
           {"closedByApp", s.closedByApp},
           {"responses", s.responses},
           {"bytesReceived", s.bytesReceived},
           {"bytesSent", s.bytesSent},
           {"failures", s.failures}};
    if (s.connectTime) j["connectTime"] = *s.connectTime;
    if (s.acceptTime) j["acceptTime"] = *s.acceptTime;
    if (s.responseTime) j["responseTime"] = *s.responseTime;
    if (s.checkTime) j["checkTime"] = *s.checkTime;
    if (s.localLimit) j["localLimit"] = *s.localLimit;
    if (s.lastError) j["lastError"] = *s.lastError;
    return j;
}

LoadSnapshot PeerSnapshotBody::snapshot() const {
    LoadSnapshot s;
    s.elapsed = elapsed.value_or(0);
    s.interval = interval.value_or(0);
    s.active = active.value_or(0);
    s.opening = opening.value_or(0);
    s.target = target.value_or(0);
    s.attempts = attempts.value_or(0);
    s.established = established.value_or(0);
    s.accepted = accepted.value_or(0);
    s.closedByApp = closedByApp.value_or(0);
    s.failures = failures.value_or(LoadFailureCounts{});
    s.responses = responses.value_or(0);
    s.bytesReceived = bytesReceived.value_or(0);
    s.bytesSent = bytesSent.value_or(0);
    s.connectTime = connectTime;
    s.acceptTime = acceptTime;
    s.responseTime = responseTime;
    s.checkTime = checkTime;
    s.localLimit = localLimit;
    s.lastError = lastError;
    return s;
}

void from_json(const json& j, PeerSnapshotBody& b) {
    J::object(j, "snapshot");
    PeerSnapshotBody out;
    out.elapsed = J::optional<double>(j, "elapsed");
    out.interval = J::optional<double>(j, "interval");
    out.active = J::optional<std::int64_t>(j, "active");
    out.opening = J::optional<std::int64_t>(j, "opening");
    out.target = J::optional<std::int64_t>(j, "target");
    out.attempts = J::optional<std::uint64_t>(j, "attempts");
    out.established = J::optional<std::uint64_t>(j, "established");
    out.accepted = J::optional<std::uint64_t>(j, "accepted");
    out.closedByApp = J::optional<std::uint64_t>(j, "closedByApp");
    out.responses = J::optional<std::uint64_t>(j, "responses");
    out.bytesReceived = J::optional<std::uint64_t>(j, "bytesReceived");
    out.bytesSent = J::optional<std::uint64_t>(j, "bytesSent");
    out.failures = J::optional<LoadFailureCounts>(j, "failures");
    out.connectTime = J::optional<LatencySummary>(j, "connectTime");
    out.acceptTime = J::optional<LatencySummary>(j, "acceptTime");
    out.responseTime = J::optional<LatencySummary>(j, "responseTime");
    out.checkTime = J::optional<LatencySummary>(j, "checkTime");
    out.localLimit = J::optional<LoadLocalLimit>(j, "localLimit");
    out.lastError = J::optional<std::string>(j, "lastError");
    b = std::move(out);
}

}  // namespace kestrava
