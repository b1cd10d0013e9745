#include "ProbeServer/Status/ProbeLoadEndReason.hpp"

#include "Base/DecodingError.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace kestrava {

namespace {
struct ReasonInfo {
    std::string_view raw;
    std::string_view label;
};
constexpr ReasonInfo table[] = {
    {"client", "parado pelo app"},
    {"lost", "sem sinal do app"},
    {"time", "tempo máximo"},
    {"probe", "parado no Probe"},
};
}  // namespace

std::string_view rawValue(ProbeLoadEndReason reason) noexcept { return table[static_cast<int>(reason)].raw; }

std::optional<ProbeLoadEndReason> probeLoadEndReason(std::string_view raw) noexcept {
    for (ProbeLoadEndReason reason : allProbeLoadEndReasons)
        if (rawValue(reason) == raw) return reason;
    return std::nullopt;
}

std::string_view label(ProbeLoadEndReason reason) noexcept { return table[static_cast<int>(reason)].label; }

void to_json(nlohmann::json& j, ProbeLoadEndReason reason) { j = std::string(rawValue(reason)); }
void to_json(nlohmann::ordered_json& j, ProbeLoadEndReason reason) { j = std::string(rawValue(reason)); }

void from_json(const nlohmann::json& j, ProbeLoadEndReason& reason) {
    if (!j.is_string()) throw DecodingError("Motivo de fim de Bombardeio inválido: " + j.dump());
    auto found = probeLoadEndReason(j.get_ref<const std::string&>());
    if (!found) throw DecodingError("Motivo de fim de Bombardeio inválido: " + j.get<std::string>());
    reason = *found;
}

}  // namespace kestrava
