#include "SpeedTest/Load/Views/Logic/LoadResultTexts.hpp"

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "LanCore/Formatting/Fmt.hpp"

#include <algorithm>
#include <cmath>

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

std::vector<std::string> LoadResultTexts::rowSpeeds(const std::vector<std::optional<double>>& mbps) {
    auto usable = [](const std::optional<double>& v) { return v && std::isfinite(*v) && *v >= 0; };
    double top = 0;
    for (const auto& v : mbps)
        if (usable(v)) top = std::max(top, *v);
    // The unit and figures of the row's largest are those of Fmt::speed.
    const bool giga = top >= 995, kilo = top > 0 && top < 1;
    const std::string unit = giga ? "Gbps" : kilo ? "Kbps" : "Mbps";
    const double perUnit = giga ? 1000 : kilo ? 0.001 : 1;
    std::vector<std::string> out;
    out.reserve(mbps.size());
    for (const auto& v : mbps) {
        if (!usable(v)) {
            out.emplace_back(Fmt::missing);
            continue;
        }
        const double x = *v / perUnit;
        const int decimals = x == 0 || kilo ? 0 : giga ? (x >= 9.95 ? 1 : 2) : x >= 100 ? 0 : x >= 10 ? 1 : 2;
        out.push_back(Fmt::number(x, decimals) + " " + unit);
    }
    return out;
}

std::string LoadResultTexts::tipsTitle(std::size_t count) {
    return "Dicas de melhoria (" + std::to_string(count) + ")";
}

}  // namespace kestrava
