#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"

#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;

std::optional<double> LoadSample::echoLossPercent() const {
    if (echoSent <= 0) return std::nullopt;
    return static_cast<double>(echoLost) / static_cast<double>(echoSent) * 100.0;
}

void to_json(nlohmann::json& j, const LoadSample& s) {
    j = nlohmann::json::object();
    JsonFields::put(j, "t", s.t);
    j["level"] = s.level;
    j["active"] = s.active;
    j["opening"] = s.opening;
    JsonFields::put(j, "attempts", s.attempts);
    JsonFields::put(j, "accepted", s.accepted);
    JsonFields::put(j, "closedByApp", s.closedByApp);
    JsonFields::put(j, "responses", s.responses);
    j["failures"] = s.failures;
    JsonFields::put(j, "rxMbps", s.rxMbps);
    JsonFields::put(j, "txMbps", s.txMbps);
    JsonFields::putOptional(j, "connectMs", s.connectMs);
    JsonFields::putOptional(j, "acceptMs", s.acceptMs);
    JsonFields::putOptional(j, "responseMs", s.responseMs);
    JsonFields::putOptional(j, "checkMs", s.checkMs);
    JsonFields::putOptional(j, "echoMs", s.echoMs);
    JsonFields::putOptional(j, "echoP95Ms", s.echoP95Ms);
    j["echoSent"] = s.echoSent;
    j["echoLost"] = s.echoLost;
    JsonFields::putOptional(j, "probeActive", s.probeActive);
    JsonFields::putOptional(j, "probeCPU", s.probeCPU);
    JsonFields::putOptional(j, "probeMemoryMB", s.probeMemoryMB);
    JsonFields::putOptional(j, "macCPU", s.macCPU);
    JsonFields::putOptional(j, "backgroundRxMbps", s.backgroundRxMbps);
    JsonFields::putOptional(j, "backgroundTxMbps", s.backgroundTxMbps);
    JsonFields::putOptional(j, "stage", s.stage);
}

void from_json(const nlohmann::json& j, LoadSample& s) {
    JsonFields::object(j, "sample");
    using load::LatencySummary;
    LoadSample o;
    o.t = JsonFields::required<double>(j, "t");
    o.level = JsonFields::required<std::int64_t>(j, "level");
    o.active = JsonFields::required<std::int64_t>(j, "active");
    o.opening = JsonFields::required<std::int64_t>(j, "opening");
    o.attempts = JsonFields::required<double>(j, "attempts");
    o.accepted = JsonFields::required<double>(j, "accepted");
    o.closedByApp = JsonFields::required<double>(j, "closedByApp");
    o.responses = JsonFields::required<double>(j, "responses");
    o.failures = JsonFields::required<load::LoadFailureCounts>(j, "failures");
    o.rxMbps = JsonFields::required<double>(j, "rxMbps");
    o.txMbps = JsonFields::required<double>(j, "txMbps");
    o.connectMs = JsonFields::optional<LatencySummary>(j, "connectMs");
    o.acceptMs = JsonFields::optional<LatencySummary>(j, "acceptMs");
    o.responseMs = JsonFields::optional<LatencySummary>(j, "responseMs");
    o.checkMs = JsonFields::optional<LatencySummary>(j, "checkMs");
    o.echoMs = JsonFields::optional<double>(j, "echoMs");
    o.echoP95Ms = JsonFields::optional<double>(j, "echoP95Ms");
    o.echoSent = JsonFields::required<std::int64_t>(j, "echoSent");
    o.echoLost = JsonFields::required<std::int64_t>(j, "echoLost");
    o.probeActive = JsonFields::optional<std::int64_t>(j, "probeActive");
    o.probeCPU = JsonFields::optional<double>(j, "probeCPU");
    o.probeMemoryMB = JsonFields::optional<double>(j, "probeMemoryMB");
    o.macCPU = JsonFields::optional<double>(j, "macCPU");
    o.backgroundRxMbps = JsonFields::optional<double>(j, "backgroundRxMbps");
    o.backgroundTxMbps = JsonFields::optional<double>(j, "backgroundTxMbps");
    o.stage = JsonFields::optional<LoadStage>(j, "stage");
    s = std::move(o);
}

}  // namespace kestrava
