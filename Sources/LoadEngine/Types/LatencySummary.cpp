#include "LoadEngine/Types/LatencySummary.hpp"

#include "LoadEngine/Types/LoadJSON.hpp"

namespace kestrava::load {
using detail::LoadJSON;

void to_json(nlohmann::json& j, const LatencySummary& s) {
    j = nlohmann::json{{"count", s.count},
                       {"minMs", LoadJSON::number(s.minMs, "minMs")},
                       {"meanMs", LoadJSON::number(s.meanMs, "meanMs")},
                       {"p50Ms", LoadJSON::number(s.p50Ms, "p50Ms")},
                       {"p90Ms", LoadJSON::number(s.p90Ms, "p90Ms")},
                       {"p95Ms", LoadJSON::number(s.p95Ms, "p95Ms")},
                       {"p99Ms", LoadJSON::number(s.p99Ms, "p99Ms")},
                       {"maxMs", LoadJSON::number(s.maxMs, "maxMs")}};
}

void from_json(const nlohmann::json& j, LatencySummary& s) {
    LoadJSON::object(j, "latência");
    s = LatencySummary{LoadJSON::required<std::int64_t>(j, "count"), LoadJSON::required<double>(j, "minMs"),
                       LoadJSON::required<double>(j, "meanMs"),      LoadJSON::required<double>(j, "p50Ms"),
                       LoadJSON::required<double>(j, "p90Ms"),       LoadJSON::required<double>(j, "p95Ms"),
                       LoadJSON::required<double>(j, "p99Ms"),       LoadJSON::required<double>(j, "maxMs")};
}

}  // namespace kestrava::load
