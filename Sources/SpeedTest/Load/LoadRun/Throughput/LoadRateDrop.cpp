#include "SpeedTest/Load/LoadRun/Throughput/LoadRateDrop.hpp"

#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;

void to_json(nlohmann::json& j, const LoadRateDrop& d) {
    j = nlohmann::json::object();
    JsonFields::put(j, "start", d.start);
    JsonFields::put(j, "end", d.end);
    JsonFields::put(j, "minMbps", d.minMbps);
    JsonFields::put(j, "meanMbps", d.meanMbps);
}

void from_json(const nlohmann::json& j, LoadRateDrop& d) {
    JsonFields::object(j, "drop");
    d = LoadRateDrop{JsonFields::required<double>(j, "start"), JsonFields::required<double>(j, "end"),
                     JsonFields::required<double>(j, "minMbps"), JsonFields::required<double>(j, "meanMbps")};
}

}  // namespace kestrava
