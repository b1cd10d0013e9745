#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"

#include <algorithm>
#include <cmath>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadRun/Path/PathMath.hpp"

namespace kestrava {

using Item = LoadPath::Item;
using Metric = LoadPath::Metric;
using ItemStatus = LoadPath::Item::Status;
using LevelStatus = LoadPath::Level::Status;

namespace {

constexpr std::array<std::string_view, 5> metricTexts{"connections", "latency", "loss", "response", "bandwidth"};
constexpr std::array<std::string_view, 5> metricTitles{"Conexões", "Latência", "Perda", "Resposta", "Banda"};
constexpr std::array<int, 5> metricWeights{30, 20, 20, 20, 10};

Item noData(Metric metric, std::optional<std::string> value = std::nullopt) {
    return {metric, ItemStatus::noData, 100, std::move(value), std::nullopt};
}

// A score of 99.95 or more is a clean 100; below it the item got worse.
Item scored(Metric metric, double score, std::optional<std::string> value, std::string effect) {
    if (score >= 99.95) return {metric, ItemStatus::ok, 100, std::move(value), std::nullopt};
    return {metric, ItemStatus::worse, std::max(score, 0.0), std::move(value), std::move(effect)};
}

std::string integer(std::int64_t n) { return Fmt::integer(n); }
std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::llround(v)); }

// The rising-time metrics share one shape: a limit above the reference, a
// ceiling where the score is 0, a straight line in between.
double risingScore(double p, double limit, double ceiling) {
    if (p <= limit) return 100;
    if (p >= ceiling) return 0;
    return (ceiling - p) * 100 / (ceiling - limit);
}

}  // namespace

std::string_view rawValue(Metric metric) { return metricTexts[static_cast<std::size_t>(metric)]; }
std::optional<Metric> loadPathMetric(std::string_view text) {
    for (auto m : LoadPath::allMetrics)
        if (rawValue(m) == text) return m;
    return std::nullopt;
}
std::string_view title(Metric metric) { return metricTitles[static_cast<std::size_t>(metric)]; }
int weight(Metric metric) { return metricWeights[static_cast<std::size_t>(metric)]; }

const Item* LoadPath::Level::item(Metric metric) const {
    for (const auto& i : items)
        if (i.metric == metric) return &i;
    return nullptr;
}

std::string LoadPath::adaptivePercent(double v) { return Fmt::percent(v, v == 0 ? 0 : (v < 1 ? 2 : 1)); }

std::optional<std::int64_t> LoadPath::health(const std::vector<Item>& items) {
    double weighted = 0, weights = 0, lowest = 100;
    bool any = false;
    for (const auto& i : items) {
        if (i.status != ItemStatus::ok && i.status != ItemStatus::worse) continue;
        any = true;
        weighted += i.score * weight(i.metric);
        weights += weight(i.metric);
        lowest = std::min(lowest, i.score);
    }
    if (!any) return std::nullopt;
    const double mean = weighted / weights;
    const double cap = 59 + 0.41 * lowest;
    const double h = std::min(mean, cap);
    if (h < 0) return 0;
    return static_cast<std::int64_t>(std::floor(std::min(h, 100.0) + 0.000000001));
}

Item LoadPath::connections(const LoadLevelStats& s, const LoadPathReference& ref, LoadModeChoice mode) {
    if (s.attempts < 1 && s.maxActive <= 0) return noData(Metric::connections);
    const double ff = ref.failureFloor;
    const double allowance = ff * s.attempts + 2 * std::sqrt(std::max(ff * s.attempts, 0.0));
    const double openingShare =
        std::max(static_cast<double>(s.openingFailures) - allowance, 0.0) / std::max(100.0, s.attempts);
    const double level = static_cast<double>(std::max<std::int64_t>(s.level, 1));
    double dropShare = 0, shortfall = 0;
    double seconds = s.totalSeconds > 0 ? static_cast<double>(s.totalSeconds) : 1;
    if (mode == LoadModeChoice::churn) {
        dropShare = static_cast<double>(s.drops) / std::max(s.attempts, 1.0);
        if (!s.reached) shortfall = std::max(0.9 - (s.attempts / seconds) / level, 0.0);
    } else {
        dropShare = static_cast<double>(s.drops) / std::max({s.attempts, static_cast<double>(s.maxActive), 1.0});
        if (!s.reached) shortfall = std::max(0.98 - static_cast<double>(s.maxActive) / level, 0.0);
    }
    const double w = openingShare + dropShare + shortfall;
    const double score = w <= 0.001 ? 100 : (w >= 0.02 ? 0 : (0.02 - w) * 100 / 0.019);

    std::vector<std::string> parts;
    // Time-outs of earlier attempts can land in a step with fewer attempts: a
    // step never shows more failures than it had attempts.
    const std::int64_t attempted = rounded(s.attempts);
    const std::int64_t failed =
        s.attempts >= 1 ? std::min(s.openingFailures, std::max<std::int64_t>(attempted, 1)) : s.openingFailures;
    if (s.attempts >= 1) {
        const std::string share =
            failed == 0 ? std::string("0")
                        : adaptivePercent(std::min(static_cast<double>(failed) / s.attempts * 100, 100.0));
        parts.push_back(integer(failed) + " (" + share + ")");
    }
    if (s.drops > 0) parts.push_back(integer(s.drops) + (s.drops == 1 ? " queda" : " quedas"));
    // In churn the level is a rate: the figure reached is the rate, in the
    // value and in the effect alike (the connections open at once are another
    // quantity and would read as a rate there).
    const std::int64_t most = mode == LoadModeChoice::churn ? rounded(s.attempts / seconds) : s.maxActive;
    if (!s.reached) parts.push_back("chegou a " + integer(most));
    std::string value;
    for (std::size_t i = 0; i < parts.size(); ++i) value += (i ? " · " : "") + parts[i];

    std::string effect;
    if (shortfall >= openingShare && shortfall >= dropShare) {
        // Effects are read inside brackets of their own: none of theirs.
        effect = "não chegou a " + integer(s.level) + ", no máximo " + integer(most);
    } else if (dropShare > openingShare) {
        effect = s.drops == 1 ? "1 conexão aberta caiu" : integer(s.drops) + " conexões abertas caíram";
    } else {
        const double ratio = s.attempts / static_cast<double>(std::max<std::int64_t>(failed, 1));
        const std::int64_t k = std::max<std::int64_t>(1, rounded(ratio));
        // "1 em cada 1" would say every attempt failed: below 1.5 print the share.
        const std::string share =
            ratio < 1.5 ? adaptivePercent(std::min(100 / ratio, 100.0)) : "1 em cada " + integer(k);
        effect = integer(failed) + " de " + integer(attempted) + " conexões novas falharam, " + share;
    }
    return scored(Metric::connections, score, value, effect);
}

Item LoadPath::latency(const LoadLevelStats& s, const LoadPathReference& ref) {
    if (!s.echoP95Ms) return noData(Metric::latency);
    const double p = *s.echoP95Ms;
    const std::string value = Fmt::ms(p);
    if (s.echoSent < 20 || !ref.echoP95Ms) return noData(Metric::latency, value);
    const double r = *ref.echoP95Ms;
    if (r >= 800) return {Metric::latency, ItemStatus::noReading, 100, value, std::nullopt};
    const double limit = std::max(std::max(ref.echoSpread, 1.5) * r, r + 20);
    const double ceiling = std::max(2 * limit, 800.0);
    return scored(Metric::latency, risingScore(p, limit, ceiling), value,
                  "a latência subiu de " + Fmt::ms(r) + " para " + Fmt::ms(p));
}

Item LoadPath::response(const LoadLevelStats& s, const LoadPathReference& ref) {
    if (!s.responseP95Ms) return noData(Metric::response);
    const double p = *s.responseP95Ms;
    const std::string value = Fmt::ms(p);
    if (!ref.responseP95Ms) return noData(Metric::response, value);
    const double r = *ref.responseP95Ms;
    if (r >= 1000) return {Metric::response, ItemStatus::noReading, 100, value, std::nullopt};
    const double limit = std::max(std::max(ref.responseSpread, 1.5) * r, r + 100);
    const double ceiling = std::max(2 * limit, 1000.0);
    return scored(Metric::response, risingScore(p, limit, ceiling), value,
                  "as respostas ficaram " + Fmt::ms(std::max(p - r, 0.0)) + " mais lentas, p95 de " + Fmt::ms(p));
}

Item LoadPath::loss(const LoadLevelStats& s, const LoadPathReference& ref) {
    if (s.echoSent < 20 || ref.echoSent < 20) return noData(Metric::loss);
    const double sent = static_cast<double>(s.echoSent), lost = static_cast<double>(s.echoLost);
    const double refSent = static_cast<double>(ref.echoSent), refLost = static_cast<double>(ref.echoLost);
    const double pL = lost / sent, pR = refLost / refSent;
    const double delta = (pL - pR) * 100;
    const std::string value = adaptivePercent(pL * 100);
    const double lowL = PathMath::wilson(lost / 2, sent / 2, 1.96).first;
    const double upR = PathMath::wilson(refLost / 2, refSent / 2, 1.96).second;
    const bool significant = (pL - pR - std::sqrt((pL - lowL) * (pL - lowL) + (upR - pR) * (upR - pR))) * 100 > 0;
    const std::string effect = "a perda de pacotes subiu de " + adaptivePercent(pR * 100) + " para " + value;
    if (pR * 100 >= 10) {
        if (significant && delta >= 10) return {Metric::loss, ItemStatus::worse, 0, value, effect};
        return {Metric::loss, ItemStatus::noReading, 100, value, std::nullopt};
    }
    if (significant && delta > 1) return scored(Metric::loss, delta >= 10 ? 0 : (10 - delta) * 100 / 9, value, effect);
    return {Metric::loss, ItemStatus::ok, 100, value, std::nullopt};
}

Item LoadPath::bandwidth(const LoadLevelStats& s, const LoadPathReference& ref) {
    struct Direction {
        const char* name;
        const char* arrow;
        std::optional<double> step, reference;
        double spread;
    };
    const std::array<Direction, 2> directions{{{"download", "\xE2\x86\x93", s.downMbps, ref.downMbps, ref.downSpread},
                                               {"upload", "\xE2\x86\x91", s.upMbps, ref.upMbps, ref.upSpread}}};
    std::vector<std::pair<std::string, double>> counted;
    std::optional<double> worstScore;
    std::string worstEffect;
    for (const auto& d : directions) {
        if (!d.step || !d.reference || *d.reference < 1) continue;
        const double sv = *d.step, r = *d.reference;
        const double floor = r / std::max(d.spread, 1.25);
        double score = 100;
        if (sv < floor) {
            const double low = std::min(0.6 * floor, 0.5 * r);
            score = (sv <= low || floor <= low) ? 0 : (sv - low) * 100 / (floor - low);
        }
        counted.emplace_back(d.arrow, sv);
        if (!worstScore || score < *worstScore) {
            worstScore = score;
            worstEffect = std::string("o ") + d.name + " caiu de " + Fmt::speed(r) + " para " + Fmt::speed(sv);
        }
    }
    if (counted.empty()) return noData(Metric::bandwidth);
    return scored(Metric::bandwidth, *worstScore, compactSpeeds(counted), worstEffect);
}

std::string LoadPath::compactSpeeds(const std::vector<std::pair<std::string, double>>& entries) {
    if (entries.empty()) return "";
    std::vector<std::pair<std::string, std::string>> parts;
    parts.reserve(entries.size());
    for (const auto& [arrow, mbps] : entries) parts.push_back(Fmt::speedParts(mbps));
    const bool sameUnit =
        std::all_of(parts.begin(), parts.end(), [&](const auto& p) { return p.second == parts.front().second; });
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out += " · ";
        out += entries[i].first + " " + (sameUnit ? parts[i].first : Fmt::speed(entries[i].second));
    }
    if (sameUnit) out += " " + parts.front().second;
    return out;
}

std::optional<std::string> LoadPath::limitReason(const LoadLevelStats& s) {
    if (s.localFailures > 0) return "portas ou arquivos deste computador esgotados";
    if (s.probeCPUMax && *s.probeCPUMax >= 90) return "CPU do PC do Probe em " + Fmt::percent(*s.probeCPUMax, 0);
    if (s.macCPUMax && *s.macCPUMax >= 90) return "CPU deste computador em " + Fmt::percent(*s.macCPUMax, 0);
    return std::nullopt;
}

std::optional<std::size_t> LoadPath::breakIndex(std::int64_t threshold,
                                                const std::vector<std::optional<std::int64_t>>& healths,
                                                const std::vector<std::int64_t>& levels,
                                                const std::vector<std::int64_t>& stable, std::size_t cutoff,
                                                const std::vector<bool>& standing) {
    cutoff = std::min({cutoff, healths.size(), levels.size(), stable.size()});
    for (std::size_t i = 0; i < cutoff; ++i) {
        if (!healths[i] || *healths[i] >= threshold) continue;
        std::vector<std::size_t> comparable;
        for (std::size_t j = i + 1; j < cutoff; ++j)
            if (healths[j] && levels[j] >= levels[i]) comparable.push_back(j);
        if (comparable.empty()) {
            if (stable[i] >= 10 || (i < standing.size() && standing[i])) return i;
            continue;
        }
        if (*healths[comparable.front()] >= threshold) continue;
        if (comparable.size() == 1) return i;
        int inARow = 0;
        bool cleared = false;
        for (std::size_t k = 1; k < comparable.size() && !cleared; ++k) {
            inARow = *healths[comparable[k]] >= threshold ? inARow + 1 : 0;
            cleared = inARow >= 2;
        }
        if (!cleared) return i;
    }
    return std::nullopt;
}

std::string LoadPath::band(std::int64_t h) {
    if (h >= 100) return "sem perda perceptível";
    if (h >= 90) return "diferença pequena, só notada prestando atenção";
    if (h >= 75) return "dá para notar, mas o trabalho segue";
    if (h >= 60) return "incomoda: lentidão ou falhas ocasionais";
    if (h >= 40) return "algum uso deixou de funcionar bem";
    return "a rede não aguenta: o trabalho para";
}

std::optional<Quality> LoadPath::quality(std::optional<std::int64_t> h) {
    if (!h) return std::nullopt;
    if (*h >= 100) return Quality::excellent;
    if (*h >= 90) return Quality::good;
    if (*h >= 75) return Quality::fair;
    if (*h >= 60) return Quality::poor;
    return Quality::critical;
}

namespace {

std::vector<Item> itemsFor(const LoadLevelStats& stats, const LoadPathData& data, std::size_t i, bool window) {
    std::vector<Item> items;
    if (stats.isTransition()) {
        for (auto m : LoadPath::allMetrics) items.push_back(noData(m));
        return items;
    }
    const auto& ref = data.reference;
    items.push_back(LoadPath::connections(stats, ref, data.mode));
    const bool firstStep = !window && i == 0;
    auto base = [](Metric m) { return noData(m, std::string("base")); };
    if (firstStep && ref.source == LoadPathReference::Source::firstLevel) {
        for (auto m : {Metric::latency, Metric::loss, Metric::response, Metric::bandwidth}) items.push_back(base(m));
        return items;
    }
    const bool responseBase = firstStep && ref.responseFromFirstLevel;
    items.push_back(LoadPath::latency(stats, ref));
    items.push_back(LoadPath::loss(stats, ref));
    items.push_back(responseBase ? base(Metric::response) : LoadPath::response(stats, ref));
    items.push_back(LoadPath::bandwidth(stats, ref));
    return items;
}

std::optional<Metric> worstMetric(const LoadPath::Level& level) {
    const Item* worst = nullptr;
    for (const auto& i : level.items)
        if (i.status == ItemStatus::worse && (!worst || i.score < worst->score)) worst = &i;
    return worst ? std::optional<Metric>(worst->metric) : std::nullopt;
}

LoadPath::Level evaluate(const LoadLevelStats& stats, const LoadPathData& data, std::size_t i, bool window) {
    LoadPath::Level level;
    level.index = static_cast<std::int64_t>(i);
    level.stats = stats;
    level.items = itemsFor(stats, data, i, window);
    level.health = LoadPath::health(level.items);
    level.limitReason = LoadPath::limitReason(stats);
    return level;
}

std::optional<LoadPath::Sustained> sustainedOf(const LoadPathData& data) {
    if (data.windows.size() < 2) return std::nullopt;
    LoadPath::Sustained out;
    std::vector<std::int64_t> healths;
    for (std::size_t i = 0; i < data.windows.size(); ++i) {
        auto w = evaluate(data.windows[i], data, i, true);
        w.status = !w.health ? LevelStatus::noData : (*w.health == 100 ? LevelStatus::ok : LevelStatus::worse);
        if (w.health) healths.push_back(*w.health);
        out.windows.push_back(std::move(w));
    }
    if (healths.empty()) return std::nullopt;
    const auto& first = data.windows.front();
    const auto& last = data.windows.back();
    out.seconds = last.end - first.start + 1;
    out.windowSeconds = first.end - first.start < 0 ? 1 : first.end - first.start + 1;
    out.minHealth = *std::min_element(healths.begin(), healths.end());
    out.maxHealth = *std::max_element(healths.begin(), healths.end());
    out.degraded = healths.back() < 100 && healths.back() <= healths.front() - 10;
    return out;
}

}  // namespace

std::optional<LoadPath> LoadPath::make(const std::optional<LoadPathData>& data, std::int64_t target, std::string unit,
                                       std::optional<std::int64_t> actedOn) {
    if (!data || data->levels.empty()) return std::nullopt;
    LoadPath path;
    path.data = *data;
    path.target = target;
    path.unit = std::move(unit);
    path.actedOn = actedOn;
    const std::size_t n = data->levels.size();
    for (std::size_t i = 0; i < n; ++i) path.levels.push_back(evaluate(data->levels[i], *data, i, false));

    std::optional<std::size_t> limitedAt;
    for (std::size_t i = 0; i < n && !limitedAt; ++i)
        if (path.levels[i].limitReason && path.levels[i].health && *path.levels[i].health < 100) limitedAt = i;
    const std::size_t cutoff = limitedAt.value_or(n);

    std::vector<std::optional<std::int64_t>> healths;
    std::vector<std::int64_t> levels, stable;
    for (const auto& l : path.levels) {
        healths.push_back(l.health);
        levels.push_back(l.stats.level);
        stable.push_back(l.stats.stableSeconds);
    }
    // A fall stands without a later comparable step when the controller acted
    // on it, or when a later step limited by the test equipment shows the same
    // failure (the equipment limit then hides the confirmation, it does not undo it).
    auto standing = [&](std::int64_t threshold) {
        std::vector<bool> out(n, false);
        for (std::size_t i = 0; i < std::min(cutoff, n); ++i) {
            if (!healths[i] || *healths[i] >= threshold) continue;
            if (actedOn && levels[i] >= *actedOn) {
                out[i] = true;
                continue;
            }
            const auto failing = worstMetric(path.levels[i]);
            for (std::size_t j = cutoff; j < n && failing && !out[i]; ++j) {
                if (!healths[j] || levels[j] < levels[i] || *healths[j] >= threshold) continue;
                const auto* same = path.levels[j].item(*failing);
                out[i] = same && same->status == ItemStatus::worse;
            }
        }
        return out;
    };
    const auto b100 = breakIndex(100, healths, levels, stable, cutoff, standing(100));
    const auto b90 = breakIndex(90, healths, levels, stable, cutoff, standing(90));
    const auto b60 = breakIndex(60, healths, levels, stable, cutoff, standing(60));

    for (std::size_t i = 0; i < n; ++i) {
        auto& l = path.levels[i];
        if (!l.health) continue;
        if (limitedAt && i >= *limitedAt && *l.health < 100) {
            l.status = LevelStatus::limited;
        } else if (*l.health == 100) {
            l.status = LevelStatus::ok;
        } else if (!b100 || i < *b100) {
            l.status = LevelStatus::oscillation;
            bool laterAsHigh = false;
            for (std::size_t j = i + 1; j < n; ++j)
                if (healths[j] && levels[j] >= levels[i]) laterAsHigh = true;
            l.unconfirmed = !laterAsHigh;
        } else {
            l.status = LevelStatus::worse;
        }
    }

    auto highestWith = [&](std::optional<std::size_t> breakAt, std::int64_t least) -> std::optional<std::int64_t> {
        const std::size_t end = breakAt ? std::min(cutoff, *breakAt) : cutoff;
        std::optional<std::int64_t> best;
        // Only a step that settled (reached with nothing still opening) is
        // clear, and the last one only once its openings had time to fail.
        auto settled = [&](std::size_t i) {
            const auto& st = path.levels[i].stats;
            return st.reached && (i + 1 < n || st.duration() >= connectTimeoutSeconds);
        };
        for (std::size_t i = 0; i < end; ++i)
            if (healths[i] && *healths[i] >= least && settled(i) && (!best || levels[i] > *best)) best = levels[i];
        return best;
    };
    path.clearUpTo = highestWith(b100, 100);
    path.above90UpTo = highestWith(b90, 90);
    if (b60) path.rupture = path.levels[*b60];
    if (limitedAt) path.limited = path.levels[*limitedAt];
    path.sustained = sustainedOf(*data);
    return path;
}

}  // namespace kestrava
