#include "SpeedTest/Load/Views/Screen/Logic/LoadNormalPanelTexts.hpp"

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadLevelLogic.hpp"

namespace kestrava {

std::optional<std::string> LoadNormalPanelTexts::progress(bool idle, bool expertRun, bool running,
                                                          const LoadSample* last) {
    if (idle || expertRun) return std::nullopt;
    if (running && last) return "abertas agora: " + Fmt::integer(last->active);
    return "preparando…";
}

std::string LoadNormalPanelTexts::maximumLine(std::int64_t maxConnections, std::optional<std::int64_t> probeMax,
                                              std::int64_t localMax) {
    return "Máximo: " + Fmt::integer(maxConnections) + " conexões (" +
           std::string(LoadLevelLogic::limitSource(probeMax, localMax)) + ").";
}

LoadNormalPanelTexts::Steps LoadNormalPanelTexts::steps(bool hasPeakUpload, bool hasBackground, bool running,
                                                        std::int64_t level, std::int64_t target) {
    return {.texts = {"Mede a velocidade de download e de upload até o Probe.",
                      "Mantém a rede a 80% dessa velocidade nos dois sentidos e mede, por 10 s, a referência "
                      "(latência, perda, banda e resposta).",
                      "Abre conexões de " + Fmt::integer(1000) + " em " + Fmt::integer(1000) +
                          " a cada 5 s até o alvo; cada uma faz um pedido a cada 5 s.",
                      "Segura no alvo até você clicar em Parar. Ao parar, mostra o caminho: até quantas conexões não "
                      "houve perda perceptível."},
            .done = {hasPeakUpload, hasBackground, running && level >= target, false}};
}

std::string LoadNormalPanelTexts::resetTooltip() {
    return "Volta o alvo para " + Fmt::integer(defaultTarget) + " conexões";
}

}  // namespace kestrava
