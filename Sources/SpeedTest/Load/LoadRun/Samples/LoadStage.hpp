#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// The phase of a load run a sample belongs to.
enum class LoadStage { peakDownload, peakUpload, filling, load };

std::string_view rawValue(LoadStage stage);
std::optional<LoadStage> loadStage(std::string_view text);
// "Medindo o download", "Medindo o upload", "Enchendo a rede", "Bombardeio".
std::string_view title(LoadStage stage);

void to_json(nlohmann::json& j, const LoadStage& stage);
void from_json(const nlohmann::json& j, LoadStage& stage);

}  // namespace kestrava
