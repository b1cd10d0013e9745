#include "SpeedTest/Load/LoadRun/Samples/LoadBreakingPoint.hpp"

#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;

void to_json(nlohmann::json& j, const LoadBreakingPoint& p) {
    nlohmann::json out = nlohmann::json::object();
    JsonFields::put(out, "t", p.t);
    out["level"] = p.level;
    out["cause"] = p.cause;
    j = std::move(out);
}

void from_json(const nlohmann::json& j, LoadBreakingPoint& p) {
    JsonFields::object(j, "breakingPoint");
    p = LoadBreakingPoint{JsonFields::required<double>(j, "t"), JsonFields::required<std::int64_t>(j, "level"),
                          JsonFields::required<std::string>(j, "cause")};
}

}  // namespace kestrava
