#include "SpeedTest/Results/SpeedTestKind.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "Base/DecodingError.hpp"

namespace kestrava {

std::string_view rawValue(SpeedTestKind kind) { return kind == SpeedTestKind::internet ? "internet" : "lan"; }

std::string_view label(SpeedTestKind kind) { return kind == SpeedTestKind::internet ? "Internet" : "Rede local"; }

std::string_view systemImage(SpeedTestKind kind) {
    return kind == SpeedTestKind::internet ? "globe.americas.fill" : "arrow.left.arrow.right";
}

std::optional<SpeedTestKind> speedTestKind(std::string_view text) {
    if (text == "internet") return SpeedTestKind::internet;
    if (text == "lan") return SpeedTestKind::lan;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const SpeedTestKind& kind) { j = std::string(rawValue(kind)); }

void from_json(const nlohmann::json& j, SpeedTestKind& kind) {
    auto parsed = j.is_string() ? speedTestKind(j.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw DecodingError("Tipo de teste inválido: " + j.dump());
    kind = *parsed;
}

}  // namespace kestrava
