#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// Why a load run ended, as the run record stores it.
enum class LoadEndReason { user, condition, time, lost, probe, controlClosed, error };

std::string_view rawValue(LoadEndReason reason);
std::string_view label(LoadEndReason reason);
std::optional<LoadEndReason> loadEndReason(std::string_view rawValue);
// The probe's reason word: "client", "lost", "time", "probe"; anything else is absent.
std::optional<LoadEndReason> loadEndReasonFromProbe(std::string_view probeReason);

void to_json(nlohmann::json& j, const LoadEndReason& reason);
void from_json(const nlohmann::json& j, LoadEndReason& reason);

}  // namespace kestrava
