#include "SpeedTest/Load/Views/Screen/Logic/LoadStatusTexts.hpp"

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadFormat/LoadTime.hpp"

namespace kestrava {

namespace {

std::string_view unitWord(const LoadSettings& run) {
    return run.mode == LoadModeChoice::churn ? "conexões/s" : "conexões";
}

}  // namespace

std::string LoadStatusTexts::peakTitle(bool download, const LoadSample* last) {
    if (download) return "Medindo o download: " + Fmt::speed(last ? last->rxMbps : 0);
    return "Medindo o upload: " + Fmt::speed(last ? last->txMbps : 0);
}

std::string LoadStatusTexts::fillingTitle(const LoadSettings& run) {
    return "Enchendo a rede: " + std::to_string(run.backgroundPercent) + "% do pico · medindo a referência";
}

std::string LoadStatusTexts::runningTitle(const LoadSettings& run, LoadPanelMode panel, bool rampPaused,
                                          std::int64_t level, std::optional<std::int64_t> open) {
    const std::string n = Fmt::integer(level);
    const std::string holding = "Segurando em " + n + " " + std::string(unitWord(run));
    const std::int64_t limit = run.limit();
    if (rampPaused || !run.rampEnabled) return holding;
    if (limit < level) return holding + " (acima do limite da rampa)";
    if (level == limit) {
        if (panel == LoadPanelMode::normal) {
            // The ramp is at the target, the connections not yet: the title
            // says what the figure tile shows, not a target held.
            if (run.mode == LoadModeChoice::concurrent && open && *open < level)
                return "Abrindo até o alvo: " + Fmt::integer(*open) + " de " + n + " conexões";
            return "No alvo: " + n + " conexões, sustentando até você parar";
        }
        return "No limite da rampa: " + n + " " + std::string(unitWord(run));
    }
    return "Rampa subindo: " + n + " " + std::string(unitWord(run));
}

std::string LoadStatusTexts::detail(double elapsed, const LoadSettings& run, const std::optional<std::string>& probe) {
    std::string out = LoadTime::clock(elapsed);
    if (run.maxMinutes > 0) out += " de " + LoadTime::clock(static_cast<double>(run.maxSeconds()));
    out += " · ";
    if (probe) out += *probe;
    return out;
}

std::optional<std::string> LoadStatusTexts::backgroundText(bool idle, const LoadSettings& run,
                                                           std::optional<double> rxMbps, std::optional<double> txMbps) {
    if (idle || (!rxMbps && !txMbps)) return std::nullopt;
    std::string parts;
    if (rxMbps) parts = "↓ " + Fmt::speed(rxMbps);
    if (txMbps) parts += (parts.empty() ? "" : " · ") + std::string("↑ ") + Fmt::speed(txMbps);
    return "Rede a " + std::to_string(run.backgroundPercent) + "%: " + parts;
}

std::string LoadStatusTexts::stableChip(std::int64_t level) { return "Sustentado: " + Fmt::integer(level); }

std::string LoadStatusTexts::breachChip(std::int64_t level) { return "Ruptura: " + Fmt::integer(level); }

}  // namespace kestrava
