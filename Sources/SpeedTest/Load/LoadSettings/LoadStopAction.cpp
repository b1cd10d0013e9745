#include "SpeedTest/Load/LoadSettings/LoadStopAction.hpp"

#include "SpeedTest/Load/LoadSettings/LoadEnumText.hpp"

namespace kestrava {

namespace {
constexpr detail::LoadEnumText<LoadStopAction, 3> texts{{"hold", "stop", "mark"}, "Ação de parada"};
constexpr std::array<std::string_view, 3> titles{"Voltar ao nível bom", "Parar o Bombardeio", "Só marcar a ruptura"};
}  // namespace

std::string_view rawValue(LoadStopAction action) { return texts.raw(action); }
std::optional<LoadStopAction> loadStopAction(std::string_view text) { return texts.parse(text); }
std::string_view title(LoadStopAction action) { return titles[static_cast<std::size_t>(action)]; }

void to_json(nlohmann::json& j, const LoadStopAction& action) { texts.write(j, action); }
void from_json(const nlohmann::json& j, LoadStopAction& action) { action = texts.read(j); }

}  // namespace kestrava
