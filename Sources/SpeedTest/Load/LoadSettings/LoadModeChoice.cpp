#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"

#include "SpeedTest/Load/LoadSettings/LoadEnumText.hpp"

namespace kestrava {

namespace {
constexpr detail::LoadEnumText<LoadModeChoice, 2> texts{{"concurrent", "churn"}, "Modo de carga"};
}

std::string_view rawValue(LoadModeChoice mode) { return texts.raw(mode); }
std::optional<LoadModeChoice> loadModeChoice(std::string_view text) { return texts.parse(text); }

std::string_view title(LoadModeChoice mode) {
    return mode == LoadModeChoice::churn ? "Conexões por segundo" : "Conexões simultâneas";
}

std::string_view shortTitle(LoadModeChoice mode) {
    return mode == LoadModeChoice::churn ? "Por segundo" : "Simultâneas";
}

std::string_view unit(LoadModeChoice mode) { return mode == LoadModeChoice::churn ? "conexões/s" : "conexões"; }

std::string_view explanation(LoadModeChoice mode) {
    if (mode == LoadModeChoice::churn)
        return "Abre, usa e fecha conexões sem parar: mede quantas conexões novas por segundo a rede aguenta (CPU do "
               "roteador ou firewall para criar e remover conexões).";
    return "Abre conexões até o alvo e as mantém abertas: mede quantas a rede e o Probe aguentam ao mesmo tempo "
           "(tabela de conexões do roteador ou firewall, memória do PC do Probe).";
}

void to_json(nlohmann::json& j, const LoadModeChoice& mode) { texts.write(j, mode); }
void from_json(const nlohmann::json& j, LoadModeChoice& mode) { mode = texts.read(j); }

}  // namespace kestrava
