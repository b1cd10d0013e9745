#include "LoadEngine/Types/LoadStreamDirection.hpp"

#include <nlohmann/json.hpp>

#include "Base/DecodingError.hpp"

namespace kestrava::load {

std::string_view rawValue(LoadStreamDirection direction) {
    switch (direction) {
    case LoadStreamDirection::download: return "download";
    case LoadStreamDirection::upload: return "upload";
    case LoadStreamDirection::both: return "both";
    }
    return "download";
}

std::optional<LoadStreamDirection> loadStreamDirection(std::string_view text) {
    for (auto d : allLoadStreamDirections)
        if (rawValue(d) == text) return d;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const LoadStreamDirection& direction) { j = std::string(rawValue(direction)); }

void from_json(const nlohmann::json& j, LoadStreamDirection& direction) {
    auto parsed = j.is_string() ? loadStreamDirection(j.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw DecodingError("Direção de carga inválida: " + j.dump());
    direction = *parsed;
}

}  // namespace kestrava::load
