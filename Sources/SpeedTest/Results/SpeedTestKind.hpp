#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// Internet or local-network test; stored by its name in records.
enum class SpeedTestKind { internet, lan };

inline constexpr std::array<SpeedTestKind, 2> allSpeedTestKinds{SpeedTestKind::internet, SpeedTestKind::lan};

std::string_view rawValue(SpeedTestKind kind);
std::string_view label(SpeedTestKind kind);
std::string_view systemImage(SpeedTestKind kind);
// Exact, case-sensitive: "LAN" is no kind.
std::optional<SpeedTestKind> speedTestKind(std::string_view rawValue);

// Unknown text throws DecodingError.
void to_json(nlohmann::json& j, const SpeedTestKind& kind);
void from_json(const nlohmann::json& j, SpeedTestKind& kind);

}  // namespace kestrava
