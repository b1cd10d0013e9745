#include "SpeedTest/Load/Views/Logic/LoadResultTexts.hpp"

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava {

LoadResultTexts::Mark LoadResultTexts::findingMark(LoadAnalysis::Finding::Kind kind) {
    using K = LoadAnalysis::Finding::Kind;
    using Ink = LoadChartModel::Ink;
    switch (kind) {
    case K::positive: return {"checkmark.circle.fill", Ink::fixed(QualityStyle::color(Quality::excellent))};
    case K::negative: return {"xmark.octagon.fill", Ink::fixed(QualityStyle::color(Quality::critical))};
    case K::attention: return {"exclamationmark.triangle.fill", Ink::fixed(QualityStyle::color(Quality::poor))};
    case K::info: return {"info.circle", Ink::secondary()};
    }
    return {"info.circle", Ink::secondary()};
}

std::optional<Quality> LoadResultTexts::sustainedQuality(const LoadRateStats& r) {
    if (!r.requestedMbps) return std::nullopt;
    if (*r.requestedMbps <= 0) return Quality::excellent;
    const double ratio = r.sustainedMbps / *r.requestedMbps;
    if (ratio >= 0.95) return Quality::excellent;
    if (ratio >= 0.80) return Quality::fair;
    return Quality::critical;
}

LoadResultTexts::BelowHalf LoadResultTexts::belowHalf(const LoadRateStats& r) {
    if (!r.requestedMbps) return {"—", r.secondsBelowHalf > 0};
    if (r.secondsBelowHalf > 0) return {Fmt::duration(r.secondsBelowHalf), true};
    return {"nunca", false};
}

std::string LoadResultTexts::speed(std::optional<double> mbps) { return mbps ? Fmt::speed(mbps) : "—"; }

std::string LoadResultTexts::tipsTitle(std::size_t count) {
    return "Dicas de melhoria (" + std::to_string(count) + ")";
}

}  // namespace kestrava
