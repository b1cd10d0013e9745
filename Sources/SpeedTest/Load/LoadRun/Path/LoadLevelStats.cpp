#include "SpeedTest/Load/LoadRun/Path/LoadLevelStats.hpp"

#include <algorithm>

#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;

std::optional<double> LoadLevelStats::echoLossPercent() const {
    if (echoSent < 20) return std::nullopt;
    return static_cast<double>(echoLost) / static_cast<double>(echoSent) * 100.0;
}

std::optional<double> LoadLevelStats::openingFailurePercent() const {
    if (attempts < 1) return std::nullopt;
    // Time-outs of earlier attempts can outnumber a window's own attempts.
    return std::min(static_cast<double>(openingFailures) / attempts * 100.0, 100.0);
}

void to_json(nlohmann::json& j, const LoadLevelStats& s) {
    nlohmann::json out = nlohmann::json::object();
    out["level"] = s.level;
    JsonFields::put(out, "start", s.start);
    JsonFields::put(out, "end", s.end);
    out["stableSeconds"] = s.stableSeconds;
    out["totalSeconds"] = s.totalSeconds;
    out["reached"] = s.reached;
    out["maxActive"] = s.maxActive;
    JsonFields::put(out, "meanActive", s.meanActive);
    JsonFields::put(out, "attempts", s.attempts);
    out["openingFailures"] = s.openingFailures;
    out["drops"] = s.drops;
    out["localFailures"] = s.localFailures;
    out["echoSent"] = s.echoSent;
    out["echoLost"] = s.echoLost;
    JsonFields::putOptional(out, "echoP95Ms", s.echoP95Ms);
    JsonFields::putOptional(out, "echoMedianMs", s.echoMedianMs);
    JsonFields::putOptional(out, "responseP95Ms", s.responseP95Ms);
    JsonFields::putOptional(out, "responseP50Ms", s.responseP50Ms);
    JsonFields::put(out, "responses", s.responses);
    JsonFields::putOptional(out, "connectP95Ms", s.connectP95Ms);
    JsonFields::putOptional(out, "downMbps", s.downMbps);
    JsonFields::putOptional(out, "upMbps", s.upMbps);
    JsonFields::put(out, "rxMbps", s.rxMbps);
    JsonFields::put(out, "txMbps", s.txMbps);
    JsonFields::putOptional(out, "probeCPUMax", s.probeCPUMax);
    JsonFields::putOptional(out, "macCPUMax", s.macCPUMax);
    j = std::move(out);
}

void from_json(const nlohmann::json& j, LoadLevelStats& s) {
    JsonFields::object(j, "level");
    LoadLevelStats o;
    o.level = JsonFields::required<std::int64_t>(j, "level");
    o.start = JsonFields::required<double>(j, "start");
    o.end = JsonFields::required<double>(j, "end");
    o.stableSeconds = JsonFields::required<std::int64_t>(j, "stableSeconds");
    o.totalSeconds = JsonFields::required<std::int64_t>(j, "totalSeconds");
    o.reached = JsonFields::required<bool>(j, "reached");
    o.maxActive = JsonFields::required<std::int64_t>(j, "maxActive");
    o.meanActive = JsonFields::required<double>(j, "meanActive");
    o.attempts = JsonFields::required<double>(j, "attempts");
    o.openingFailures = JsonFields::required<std::int64_t>(j, "openingFailures");
    o.drops = JsonFields::required<std::int64_t>(j, "drops");
    o.localFailures = JsonFields::required<std::int64_t>(j, "localFailures");
    o.echoSent = JsonFields::required<std::int64_t>(j, "echoSent");
    o.echoLost = JsonFields::required<std::int64_t>(j, "echoLost");
    o.echoP95Ms = JsonFields::optional<double>(j, "echoP95Ms");
    o.echoMedianMs = JsonFields::optional<double>(j, "echoMedianMs");
    o.responseP95Ms = JsonFields::optional<double>(j, "responseP95Ms");
    o.responseP50Ms = JsonFields::optional<double>(j, "responseP50Ms");
    o.responses = JsonFields::required<double>(j, "responses");
    o.connectP95Ms = JsonFields::optional<double>(j, "connectP95Ms");
    o.downMbps = JsonFields::optional<double>(j, "downMbps");
    o.upMbps = JsonFields::optional<double>(j, "upMbps");
    o.rxMbps = JsonFields::required<double>(j, "rxMbps");
    o.txMbps = JsonFields::required<double>(j, "txMbps");
    o.probeCPUMax = JsonFields::optional<double>(j, "probeCPUMax");
    o.macCPUMax = JsonFields::optional<double>(j, "macCPUMax");
    s = o;
}

}  // namespace kestrava
