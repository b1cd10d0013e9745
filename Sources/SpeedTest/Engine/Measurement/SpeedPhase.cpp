#include "SpeedTest/Engine/Measurement/SpeedPhase.hpp"

#include "Base/DecodingError.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace kestrava {

std::string_view rawValue(SpeedPhase phase) {
    switch (phase) {
    case SpeedPhase::connecting: return "connecting";
    case SpeedPhase::latency: return "latency";
    case SpeedPhase::download: return "download";
    case SpeedPhase::upload: return "upload";
    case SpeedPhase::udp: return "udp";
    case SpeedPhase::done: return "done";
    }
    return "done";
}

std::optional<SpeedPhase> speedPhase(std::string_view text) {
    for (SpeedPhase phase : allSpeedPhases)
        if (rawValue(phase) == text) return phase;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const SpeedPhase& phase) { j = std::string(rawValue(phase)); }

void from_json(const nlohmann::json& j, SpeedPhase& phase) {
    std::optional<SpeedPhase> parsed;
    if (j.is_string()) parsed = speedPhase(j.get_ref<const std::string&>());
    if (!parsed) throw DecodingError("Fase inválida: " + j.dump());
    phase = *parsed;
}

}  // namespace kestrava
