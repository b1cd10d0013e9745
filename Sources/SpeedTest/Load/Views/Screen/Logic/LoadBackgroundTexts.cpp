#include "SpeedTest/Load/Views/Screen/Logic/LoadBackgroundTexts.hpp"

namespace kestrava {

std::string LoadBackgroundTexts::percentItem(std::int64_t percent) {
    if (percent == 100) return "100% (sem limite)";
    return std::to_string(percent) + "% do pico";
}

std::string LoadBackgroundTexts::caption() {
    return "Antes das conexões, mede o pico de download e de upload; durante o Bombardeio, " +
           std::to_string(transfersPerDirection) +
           " transferências por sentido mantêm a rede nessa porcentagem. A latência das condições de parada passa "
           "a contar acima da medida com a rede cheia.";
}

}  // namespace kestrava
