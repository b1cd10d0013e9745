#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// Why a load test ended; encoded as its raw text.
enum class ProbeLoadEndReason { client, lost, time, probe };

inline constexpr std::array<ProbeLoadEndReason, 4> allProbeLoadEndReasons{
    ProbeLoadEndReason::client, ProbeLoadEndReason::lost, ProbeLoadEndReason::time, ProbeLoadEndReason::probe};

std::string_view rawValue(ProbeLoadEndReason reason) noexcept;
std::optional<ProbeLoadEndReason> probeLoadEndReason(std::string_view raw) noexcept;
// "parado pelo app", "sem sinal do app", "tempo máximo", "parado no Probe".
std::string_view label(ProbeLoadEndReason reason) noexcept;

void to_json(nlohmann::json& j, ProbeLoadEndReason reason);
void to_json(nlohmann::ordered_json& j, ProbeLoadEndReason reason);
// Throws DecodingError for a value that is no string or names no reason.
void from_json(const nlohmann::json& j, ProbeLoadEndReason& reason);

}  // namespace kestrava
