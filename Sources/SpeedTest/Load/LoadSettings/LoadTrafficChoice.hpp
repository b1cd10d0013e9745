#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// What each connection of a concurrent run does.
enum class LoadTrafficChoice { hold, requests, stream };

inline constexpr std::array<LoadTrafficChoice, 3> allLoadTrafficChoices{
    LoadTrafficChoice::hold, LoadTrafficChoice::requests, LoadTrafficChoice::stream};

std::string_view rawValue(LoadTrafficChoice traffic);
std::optional<LoadTrafficChoice> loadTrafficChoice(std::string_view text);
std::string_view title(LoadTrafficChoice traffic);
std::string_view shortTitle(LoadTrafficChoice traffic);
std::string_view systemImage(LoadTrafficChoice traffic);
std::string_view explanation(LoadTrafficChoice traffic);

void to_json(nlohmann::json& j, const LoadTrafficChoice& traffic);
void from_json(const nlohmann::json& j, LoadTrafficChoice& traffic);

}  // namespace kestrava
