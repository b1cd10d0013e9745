#include "SpeedTest/Load/LoadRun/Samples/LoadStage.hpp"

#include <array>

#include "SpeedTest/Load/LoadSettings/LoadEnumText.hpp"

namespace kestrava {

namespace {
constexpr detail::LoadEnumText<LoadStage, 4> texts{{"peakDownload", "peakUpload", "filling", "load"}, "Etapa"};
constexpr std::array<std::string_view, 4> titles{"Medindo o download", "Medindo o upload", "Enchendo a rede",
                                                 "Bombardeio"};
}  // namespace

std::string_view rawValue(LoadStage stage) { return texts.raw(stage); }
std::optional<LoadStage> loadStage(std::string_view text) { return texts.parse(text); }
std::string_view title(LoadStage stage) { return titles[static_cast<std::size_t>(stage)]; }

void to_json(nlohmann::json& j, const LoadStage& stage) { texts.write(j, stage); }
void from_json(const nlohmann::json& j, LoadStage& stage) { stage = texts.read(j); }

}  // namespace kestrava
