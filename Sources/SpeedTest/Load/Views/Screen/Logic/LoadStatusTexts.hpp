#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "SpeedTest/Load/LoadSettings/LoadPanelMode.hpp"
#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"

namespace kestrava {

// The words of the dashboard's status strip: what the run does now, how long
// it has run against its limit, and the background-load chip.
class LoadStatusTexts {
public:
    static constexpr std::string_view idleTitle = "Pronto";
    static constexpr std::string_view connectingTitle = "Conectando ao Probe…";
    static constexpr std::string_view mappingTitle = "Mapeando o caminho até o Probe…";
    static constexpr std::string_view baselineTitle = "Medindo a latência sem carga…";
    static constexpr std::string_view stoppingTitle = "Fechando as conexões…";
    static constexpr std::string_view backgroundHelp = "Transferências de fundo mantendo a rede perto do pico medido";

    static std::string peakTitle(bool download, const LoadSample* last);
    static std::string fillingTitle(const LoadSettings& run);
    // `open`: the connections the last sample holds, when there is one.
    static std::string runningTitle(const LoadSettings& run, LoadPanelMode panel, bool rampPaused, std::int64_t level,
                                    std::optional<std::int64_t> open = std::nullopt);
    // "2:10 de 10:00 · probe"; the limit part only with a limit of its own.
    static std::string detail(double elapsed, const LoadSettings& run, const std::optional<std::string>& probe);
    static std::optional<std::string> backgroundText(bool idle, const LoadSettings& run, std::optional<double> rxMbps,
                                                     std::optional<double> txMbps);
    static std::string stableChip(std::int64_t level);
    static std::string breachChip(std::int64_t level);
};

}  // namespace kestrava
