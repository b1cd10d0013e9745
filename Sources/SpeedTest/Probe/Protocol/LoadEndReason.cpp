#include "SpeedTest/Probe/Protocol/LoadEndReason.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "Base/DecodingError.hpp"

namespace kestrava {

namespace {
struct Row {
    LoadEndReason reason;
    std::string_view text;
    std::string_view label;
};
constexpr std::array<Row, 7> rows{{
    {LoadEndReason::user, "user", "parado por você"},
    {LoadEndReason::condition, "condition", "condição de parada atingida"},
    {LoadEndReason::time, "time", "limite de tempo"},
    {LoadEndReason::lost, "lost", "o Probe deixou de receber o sinal de vida do computador"},
    {LoadEndReason::probe, "probe", "parado no próprio Probe"},
    {LoadEndReason::controlClosed, "controlClosed", "a conexão com o Probe caiu"},
    {LoadEndReason::error, "error", "erro"},
}};
}  // namespace

std::string_view rawValue(LoadEndReason reason) { return rows[static_cast<std::size_t>(reason)].text; }
std::string_view label(LoadEndReason reason) { return rows[static_cast<std::size_t>(reason)].label; }

std::optional<LoadEndReason> loadEndReason(std::string_view text) {
    for (const auto& row : rows)
        if (row.text == text) return row.reason;
    return std::nullopt;
}

std::optional<LoadEndReason> loadEndReasonFromProbe(std::string_view word) {
    if (word == "client") return LoadEndReason::user;
    if (word == "lost") return LoadEndReason::lost;
    if (word == "time") return LoadEndReason::time;
    if (word == "probe") return LoadEndReason::probe;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const LoadEndReason& reason) { j = std::string(rawValue(reason)); }

void from_json(const nlohmann::json& j, LoadEndReason& reason) {
    auto parsed = j.is_string() ? loadEndReason(j.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw DecodingError("Motivo de fim inválido: " + j.dump());
    reason = *parsed;
}

}  // namespace kestrava
