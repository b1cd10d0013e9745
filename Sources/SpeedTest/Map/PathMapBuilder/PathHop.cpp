#include "SpeedTest/Map/PathMapBuilder/PathHop.hpp"

#include <nlohmann/json.hpp>

#include "Base/DecodingError.hpp"

namespace kestrava {

void to_json(nlohmann::json& j, const PathHop& hop) {
    j = nlohmann::json::object();
    if (hop.address) j["address"] = hop.address->description();
    if (hop.rttMs) j["rttMs"] = *hop.rttMs;
}

void from_json(const nlohmann::json& j, PathHop& hop) {
    if (!j.is_object()) throw DecodingError("salto inválido");
    hop = PathHop{};
    if (auto it = j.find("address"); it != j.end() && !it->is_null()) hop.address = it->get<IPv4Address>();
    if (auto it = j.find("rttMs"); it != j.end() && !it->is_null()) {
        if (!it->is_number()) throw DecodingError("salto inválido: rttMs");
        hop.rttMs = it->get<double>();
    }
}

}  // namespace kestrava
