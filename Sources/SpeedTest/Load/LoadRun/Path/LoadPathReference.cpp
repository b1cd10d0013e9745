#include "SpeedTest/Load/LoadRun/Path/LoadPathReference.hpp"

#include "SpeedTest/Load/LoadSettings/LoadEnumText.hpp"
#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;

namespace {
constexpr detail::LoadEnumText<LoadPathReference::Source, 2> sources{{"filledNetwork", "firstLevel"},
                                                                     "Origem da referência"};
}

std::optional<double> LoadPathReference::echoLossPercent() const {
    if (echoSent < 20) return std::nullopt;
    return static_cast<double>(echoLost) / static_cast<double>(echoSent) * 100.0;
}

void to_json(nlohmann::json& j, const LoadPathReference::Source& source) { sources.write(j, source); }
void from_json(const nlohmann::json& j, LoadPathReference::Source& source) { source = sources.read(j); }

void to_json(nlohmann::json& j, const LoadPathReference& r) {
    nlohmann::json out = nlohmann::json::object();
    out["source"] = r.source;
    out["seconds"] = r.seconds;
    JsonFields::putOptional(out, "echoP95Ms", r.echoP95Ms);
    JsonFields::put(out, "echoSpread", r.echoSpread);
    out["echoSent"] = r.echoSent;
    out["echoLost"] = r.echoLost;
    JsonFields::putOptional(out, "responseP95Ms", r.responseP95Ms);
    JsonFields::put(out, "responseSpread", r.responseSpread);
    out["responseFromFirstLevel"] = r.responseFromFirstLevel;
    JsonFields::putOptional(out, "controlConnections", r.controlConnections);
    JsonFields::putOptional(out, "downMbps", r.downMbps);
    JsonFields::put(out, "downSpread", r.downSpread);
    JsonFields::putOptional(out, "upMbps", r.upMbps);
    JsonFields::put(out, "upSpread", r.upSpread);
    JsonFields::put(out, "failureFloor", r.failureFloor);
    j = std::move(out);
}

void from_json(const nlohmann::json& j, LoadPathReference& r) {
    JsonFields::object(j, "reference");
    LoadPathReference o;
    o.source = JsonFields::required<LoadPathReference::Source>(j, "source");
    o.seconds = JsonFields::required<std::int64_t>(j, "seconds");
    o.echoP95Ms = JsonFields::optional<double>(j, "echoP95Ms");
    o.echoSpread = JsonFields::required<double>(j, "echoSpread");
    o.echoSent = JsonFields::required<std::int64_t>(j, "echoSent");
    o.echoLost = JsonFields::required<std::int64_t>(j, "echoLost");
    o.responseP95Ms = JsonFields::optional<double>(j, "responseP95Ms");
    o.responseSpread = JsonFields::required<double>(j, "responseSpread");
    o.responseFromFirstLevel = JsonFields::required<bool>(j, "responseFromFirstLevel");
    o.controlConnections = JsonFields::optional<std::int64_t>(j, "controlConnections");
    o.downMbps = JsonFields::optional<double>(j, "downMbps");
    o.downSpread = JsonFields::required<double>(j, "downSpread");
    o.upMbps = JsonFields::optional<double>(j, "upMbps");
    o.upSpread = JsonFields::required<double>(j, "upSpread");
    o.failureFloor = JsonFields::required<double>(j, "failureFloor");
    r = o;
}

}  // namespace kestrava
