#include "LoadEngine/Types/LoadLocalCapacity.hpp"

#include "LoadEngine/Types/LoadJSON.hpp"

namespace kestrava::load {

std::string_view rawValue(LoadLocalLimit limit) { return limit == LoadLocalLimit::ports ? "ports" : "fileDescriptors"; }

std::optional<LoadLocalLimit> loadLocalLimit(std::string_view text) {
    if (text == "ports") return LoadLocalLimit::ports;
    if (text == "fileDescriptors") return LoadLocalLimit::fileDescriptors;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const LoadLocalLimit& limit) { j = std::string(rawValue(limit)); }

void from_json(const nlohmann::json& j, LoadLocalLimit& limit) {
    auto parsed = j.is_string() ? loadLocalLimit(j.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw DecodingError("Limite local inválido: " + j.dump());
    limit = *parsed;
}

}  // namespace kestrava::load
