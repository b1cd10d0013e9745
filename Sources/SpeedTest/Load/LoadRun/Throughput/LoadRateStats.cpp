#include "SpeedTest/Load/LoadRun/Throughput/LoadRateStats.hpp"

#include <algorithm>
#include <cmath>

#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;
using load::LoadStreamDirection;

namespace {

// rank = ⌈(p / 100) × n⌉, the value at rank − 1, clamped into the list.
double nearestRank(const std::vector<double>& sorted, double p) {
    const double rank = std::ceil((p / 100.0) * static_cast<double>(sorted.size()));
    const double index = std::clamp(rank - 1, 0.0, static_cast<double>(sorted.size() - 1));
    return sorted[static_cast<std::size_t>(index)];
}

std::optional<double> ratio(double value, const std::optional<double>& requested) {
    if (!requested) return std::nullopt;
    if (*requested <= 0) return 1.0;
    return value / *requested;
}

}  // namespace

std::optional<LoadRateStats> LoadRateStats::make(const std::vector<LoadSample>& samples, LoadStreamDirection direction,
                                                 std::optional<double> requested, std::optional<double> peakBefore) {
    std::vector<const LoadSample*> kept;
    for (const auto& s : samples)
        if (s.stage == LoadStage::load) kept.push_back(&s);
    if (kept.size() < 3) return std::nullopt;

    std::vector<double> rates;
    rates.reserve(kept.size());
    for (const auto* s : kept) rates.push_back(direction == LoadStreamDirection::download ? s->rxMbps : s->txMbps);

    LoadRateStats out;
    out.direction = direction;
    out.requestedMbps = requested;
    out.peakBeforeMbps = peakBefore;

    if (requested && *requested > 0) {
        const double half = *requested * 0.5;
        bool open = false;
        std::size_t runStart = 0;
        auto close = [&](std::size_t last) {
            const std::size_t first = runStart;
            if (last - first + 1 >= 3) {
                double low = rates[first], sum = 0;
                for (std::size_t i = first; i <= last; ++i) {
                    low = std::min(low, rates[i]);
                    sum += rates[i];
                }
                out.drops.push_back({kept[first]->t, kept[last]->t, low, sum / static_cast<double>(last - first + 1)});
            }
            open = false;
        };
        for (std::size_t i = 0; i < rates.size(); ++i) {
            if (rates[i] < half) {
                out.secondsBelowHalf += 1;
                if (!open) {
                    open = true;
                    runStart = i;
                }
                if (i + 1 == rates.size()) close(i);
            } else if (open) {
                close(i - 1);
            }
        }
    }

    double sum = 0;
    for (double r : rates) sum += r;
    out.meanMbps = sum / static_cast<double>(rates.size());
    auto sorted = rates;
    std::sort(sorted.begin(), sorted.end());
    out.sustainedMbps = nearestRank(sorted, 20);
    out.medianMbps = nearestRank(sorted, 50);
    out.minMbps = sorted.front();
    out.maxMbps = sorted.back();
    out.seconds = static_cast<double>(rates.size());
    return out;
}

std::string LoadRateStats::name() const { return direction == LoadStreamDirection::download ? "Download" : "Upload"; }
std::optional<double> LoadRateStats::sustainedRatio() const { return ratio(sustainedMbps, requestedMbps); }
std::optional<double> LoadRateStats::meanRatio() const { return ratio(meanMbps, requestedMbps); }

void to_json(nlohmann::json& j, const LoadRateStats& s) {
    nlohmann::json out = nlohmann::json::object();
    out["direction"] = s.direction;
    JsonFields::putOptional(out, "peakBeforeMbps", s.peakBeforeMbps);
    JsonFields::putOptional(out, "requestedMbps", s.requestedMbps);
    JsonFields::put(out, "meanMbps", s.meanMbps);
    JsonFields::put(out, "sustainedMbps", s.sustainedMbps);
    JsonFields::put(out, "medianMbps", s.medianMbps);
    JsonFields::put(out, "minMbps", s.minMbps);
    JsonFields::put(out, "maxMbps", s.maxMbps);
    JsonFields::put(out, "seconds", s.seconds);
    JsonFields::put(out, "secondsBelowHalf", s.secondsBelowHalf);
    out["drops"] = s.drops;
    j = std::move(out);
}

void from_json(const nlohmann::json& j, LoadRateStats& s) {
    JsonFields::object(j, "rateStats");
    LoadRateStats o;
    o.direction = JsonFields::required<LoadStreamDirection>(j, "direction");
    o.peakBeforeMbps = JsonFields::optional<double>(j, "peakBeforeMbps");
    o.requestedMbps = JsonFields::optional<double>(j, "requestedMbps");
    o.meanMbps = JsonFields::required<double>(j, "meanMbps");
    o.sustainedMbps = JsonFields::required<double>(j, "sustainedMbps");
    o.medianMbps = JsonFields::required<double>(j, "medianMbps");
    o.minMbps = JsonFields::required<double>(j, "minMbps");
    o.maxMbps = JsonFields::required<double>(j, "maxMbps");
    o.seconds = JsonFields::required<double>(j, "seconds");
    o.secondsBelowHalf = JsonFields::required<double>(j, "secondsBelowHalf");
    o.drops = JsonFields::requiredList<LoadRateDrop>(j, "drops");
    s = std::move(o);
}

}  // namespace kestrava
