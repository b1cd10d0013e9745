#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// What a load run measures: connections held at once, or new ones per second.
enum class LoadModeChoice { concurrent, churn };

inline constexpr std::array<LoadModeChoice, 2> allLoadModeChoices{LoadModeChoice::concurrent, LoadModeChoice::churn};

std::string_view rawValue(LoadModeChoice mode);
std::optional<LoadModeChoice> loadModeChoice(std::string_view text);
std::string_view title(LoadModeChoice mode);
std::string_view shortTitle(LoadModeChoice mode);
std::string_view unit(LoadModeChoice mode);
std::string_view explanation(LoadModeChoice mode);

// Any other text throws DecodingError.
void to_json(nlohmann::json& j, const LoadModeChoice& mode);
void from_json(const nlohmann::json& j, LoadModeChoice& mode);

}  // namespace kestrava
