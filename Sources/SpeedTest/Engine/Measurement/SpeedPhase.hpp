#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// The phases of a speed test, in the order a test goes through them.
enum class SpeedPhase { connecting, latency, download, upload, udp, done };

inline constexpr std::array<SpeedPhase, 6> allSpeedPhases{SpeedPhase::connecting, SpeedPhase::latency,
                                                          SpeedPhase::download,   SpeedPhase::upload,
                                                          SpeedPhase::udp,        SpeedPhase::done};

std::string_view rawValue(SpeedPhase phase);
// Exact, case-sensitive; nothing for any other text.
std::optional<SpeedPhase> speedPhase(std::string_view rawValue);

// Encoded as its raw text; an unknown text throws DecodingError.
void to_json(nlohmann::json& j, const SpeedPhase& phase);
void from_json(const nlohmann::json& j, SpeedPhase& phase);

}  // namespace kestrava
