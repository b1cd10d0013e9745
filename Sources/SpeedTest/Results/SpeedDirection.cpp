#include "SpeedTest/Results/SpeedDirection.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "Base/DecodingError.hpp"

namespace kestrava {

std::string_view rawValue(SpeedDirection direction) {
    return direction == SpeedDirection::download ? "download" : "upload";
}

std::string_view label(SpeedDirection direction) {
    return direction == SpeedDirection::download ? "Download" : "Upload";
}

std::string_view systemImage(SpeedDirection direction) {
    return direction == SpeedDirection::download ? "arrow.down.circle.fill" : "arrow.up.circle.fill";
}

std::optional<SpeedDirection> speedDirection(std::string_view text) {
    if (text == "download") return SpeedDirection::download;
    if (text == "upload") return SpeedDirection::upload;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const SpeedDirection& direction) { j = std::string(rawValue(direction)); }

void from_json(const nlohmann::json& j, SpeedDirection& direction) {
    auto parsed = j.is_string() ? speedDirection(j.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw DecodingError("Direção inválida: " + j.dump());
    direction = *parsed;
}

}  // namespace kestrava
