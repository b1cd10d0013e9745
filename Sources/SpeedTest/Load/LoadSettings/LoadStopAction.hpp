#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// What the ramp does at a breaking point.
enum class LoadStopAction { hold, stop, mark };

inline constexpr std::array<LoadStopAction, 3> allLoadStopActions{LoadStopAction::hold, LoadStopAction::stop,
                                                                  LoadStopAction::mark};

std::string_view rawValue(LoadStopAction action);
std::optional<LoadStopAction> loadStopAction(std::string_view text);
std::string_view title(LoadStopAction action);

void to_json(nlohmann::json& j, const LoadStopAction& action);
void from_json(const nlohmann::json& j, LoadStopAction& action);

}  // namespace kestrava
