#include "SpeedTest/Load/LoadSettings/LoadTrafficChoice.hpp"

#include "SpeedTest/Load/LoadSettings/LoadEnumText.hpp"

namespace kestrava {

namespace {
constexpr detail::LoadEnumText<LoadTrafficChoice, 3> texts{{"hold", "requests", "stream"}, "Tráfego de carga"};

struct Row {
    std::string_view title, shortTitle, systemImage, explanation;
};
constexpr std::array<Row, 3> rows{{
    {"Só manter abertas", "Só abertas", "pause.circle",
     "Cada conexão fica parada e é verificada de tempos em tempos (confirma que continua viva de ponta a ponta)."},
    {"Requisições", "Requisições", "arrow.left.arrow.right.circle",
     "Cada conexão faz pedidos pequenos com resposta, como um sistema ou site: mede o tempo de resposta sob carga."},
    {"Fluxo de dados", "Fluxo", "water.waves",
     "Cada conexão transfere dados sem parar: mede a vazão total com muitas conexões e se a banda é dividida por "
     "igual."},
}};
const Row& row(LoadTrafficChoice t) { return rows[static_cast<std::size_t>(t)]; }
}  // namespace

std::string_view rawValue(LoadTrafficChoice traffic) { return texts.raw(traffic); }
std::optional<LoadTrafficChoice> loadTrafficChoice(std::string_view text) { return texts.parse(text); }
std::string_view title(LoadTrafficChoice traffic) { return row(traffic).title; }
std::string_view shortTitle(LoadTrafficChoice traffic) { return row(traffic).shortTitle; }
std::string_view systemImage(LoadTrafficChoice traffic) { return row(traffic).systemImage; }
std::string_view explanation(LoadTrafficChoice traffic) { return row(traffic).explanation; }

void to_json(nlohmann::json& j, const LoadTrafficChoice& traffic) { texts.write(j, traffic); }
void from_json(const nlohmann::json& j, LoadTrafficChoice& traffic) { traffic = texts.read(j); }

}  // namespace kestrava
