#pragma once
#include "DesignSystem/Logic/RgbColor.hpp"

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// The sections of the family's application, in catalogue order.
enum class Feature {
    dashboard,
    devices,
    wifi,
    internet,
    lan,
    fiber,
    tools,
    history,
    load,
    pathMap,
    probeDownloads,
};

namespace FeatureCatalog {

inline constexpr std::array<Feature, 11> allCases{
    Feature::dashboard, Feature::devices, Feature::wifi,           Feature::internet,
    Feature::lan,       Feature::fiber,   Feature::tools,          Feature::history,
    Feature::load,      Feature::pathMap, Feature::probeDownloads,
};

std::string_view rawValue(Feature feature) noexcept;
// Exact, case-sensitive match of the case name.
std::optional<Feature> fromRawValue(std::string_view text) noexcept;

std::string_view title(Feature feature) noexcept;
std::string_view subtitle(Feature feature) noexcept;
std::string_view systemImage(Feature feature) noexcept;
RgbColor tint(Feature feature) noexcept;

}  // namespace FeatureCatalog

inline std::string_view id(Feature feature) noexcept { return FeatureCatalog::rawValue(feature); }

void to_json(nlohmann::json& j, const Feature& feature);
// Throws nlohmann::json::type_error / out_of_range for a non-string or an unknown name.
void from_json(const nlohmann::json& j, Feature& feature);

}  // namespace kestrava
