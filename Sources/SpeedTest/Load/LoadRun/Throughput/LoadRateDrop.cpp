#include "SpeedTest/Load/LoadRun/Throughput/LoadRateDrop.hpp"

#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;

void to_json(nlohmann::json& j, const LoadRateDrop& d) {
    nlohmann::json out = nlohmann::json::object();
    JsonFields::put(out, "start", d.start);
    JsonFields::put(out, "end", d.end);
    JsonFields::put(out, "minMbps", d.minMbps);
    JsonFields::put(out, "meanMbps", d.meanMbps);
    j = std::move(out);
}

void from_json(const nlohmann::json& j, LoadRateDrop& d) {
    JsonFields::object(j, "drop");
    d = LoadRateDrop{JsonFields::required<double>(j, "start"), JsonFields::required<double>(j, "end"),
                     JsonFields::required<double>(j, "minMbps"), JsonFields::required<double>(j, "meanMbps")};
}

}  // namespace kestrava
