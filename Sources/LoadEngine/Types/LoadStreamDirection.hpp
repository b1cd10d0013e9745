#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava::load {

// Which way a streaming load connection moves its bytes.
enum class LoadStreamDirection { download, upload, both };

inline constexpr std::array<LoadStreamDirection, 3> allLoadStreamDirections{
    LoadStreamDirection::download, LoadStreamDirection::upload, LoadStreamDirection::both};

std::string_view rawValue(LoadStreamDirection direction);
// Exact, case-sensitive.
std::optional<LoadStreamDirection> loadStreamDirection(std::string_view text);

// Any other text throws DecodingError.
void to_json(nlohmann::json& j, const LoadStreamDirection& direction);
void from_json(const nlohmann::json& j, LoadStreamDirection& direction);

}  // namespace kestrava::load
