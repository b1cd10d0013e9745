#include "SpeedTest/Load/LoadRun/Samples/LoadBreakingPoint.hpp"

#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;

void to_json(nlohmann::json& j, const LoadBreakingPoint& p) {
    j = nlohmann::json::object();
    JsonFields::put(j, "t", p.t);
    j["level"] = p.level;
    j["cause"] = p.cause;
}

void from_json(const nlohmann::json& j, LoadBreakingPoint& p) {
    JsonFields::object(j, "breakingPoint");
    p = LoadBreakingPoint{JsonFields::required<double>(j, "t"), JsonFields::required<std::int64_t>(j, "level"),
                          JsonFields::required<std::string>(j, "cause")};
}

}  // namespace kestrava
