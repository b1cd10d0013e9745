#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// Which control panel the load screen shows.
enum class LoadPanelMode { normal, expert };

inline constexpr std::array<LoadPanelMode, 2> allLoadPanelModes{LoadPanelMode::normal, LoadPanelMode::expert};

std::string_view rawValue(LoadPanelMode mode);
std::optional<LoadPanelMode> loadPanelMode(std::string_view text);
std::string_view title(LoadPanelMode mode);

void to_json(nlohmann::json& j, const LoadPanelMode& mode);
void from_json(const nlohmann::json& j, LoadPanelMode& mode);

}  // namespace kestrava
