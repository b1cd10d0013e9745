#include "SpeedTest/Load/LoadSettings/LoadPanelMode.hpp"

#include "SpeedTest/Load/LoadSettings/LoadEnumText.hpp"

namespace kestrava {

namespace {
constexpr detail::LoadEnumText<LoadPanelMode, 2> texts{{"normal", "expert"}, "Painel"};
}

std::string_view rawValue(LoadPanelMode mode) { return texts.raw(mode); }
std::optional<LoadPanelMode> loadPanelMode(std::string_view text) { return texts.parse(text); }
std::string_view title(LoadPanelMode mode) { return mode == LoadPanelMode::expert ? "Expert" : "Normal"; }

void to_json(nlohmann::json& j, const LoadPanelMode& mode) { texts.write(j, mode); }
void from_json(const nlohmann::json& j, LoadPanelMode& mode) { mode = texts.read(j); }

}  // namespace kestrava
