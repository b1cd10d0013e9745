#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// Stored by its name in records; shared by engines, views and the load test.
enum class SpeedDirection { download, upload };

inline constexpr std::array<SpeedDirection, 2> allSpeedDirections{SpeedDirection::download, SpeedDirection::upload};

std::string_view rawValue(SpeedDirection direction);
std::string_view label(SpeedDirection direction);
std::string_view systemImage(SpeedDirection direction);
// Exact, case-sensitive.
std::optional<SpeedDirection> speedDirection(std::string_view rawValue);

// Unknown text throws DecodingError.
void to_json(nlohmann::json& j, const SpeedDirection& direction);
void from_json(const nlohmann::json& j, SpeedDirection& direction);

}  // namespace kestrava
