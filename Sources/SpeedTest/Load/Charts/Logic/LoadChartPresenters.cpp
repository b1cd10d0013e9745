#include "SpeedTest/Load/Charts/Logic/LoadChartPresenters.hpp"

#include <algorithm>
#include <cmath>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Logic/RateAxis.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartAxes.hpp"
#include "SpeedTest/Load/LoadRun/Controller/LoadController.hpp"

namespace kestrava {
namespace {

using Ink = LoadChartModel::Ink;
using Point = LoadChartModel::Point;

void placeholder(LoadChartModel& m, const std::vector<LoadSample>& samples) {
    if (samples.empty()) m.overlay = LoadChartAxes::emptyText;
}

double maxOf(const LoadChartModel& m) {
    double top = 0;
    for (const auto& l : m.lines)
        for (const auto& p : l.points) top = std::max(top, p.y);
    for (const auto& a : m.areas)
        for (const auto& p : a.upper) top = std::max(top, p.y);
    for (const auto& b : m.bars) top = std::max(top, b.to);
    for (const auto& r : m.rules)
        if (!r.vertical) top = std::max(top, r.value);
    return top;
}

}  // namespace

LoadChartModel LoadChartPresenters::connections(const std::vector<LoadSample>& samples, LoadModeChoice mode,
                                                const std::vector<LoadEvent>& marks, LoadChartFrame frame) {
    LoadChartModel m;
    const auto tint = FeatureCatalog::tint(Feature::load);
    const bool churn = mode == LoadModeChoice::churn;
    LoadChartModel::Area area{"abertas", Ink::fixed(tint, 0.28), Ink::fixed(tint, 0.03), {}, {}};
    LoadChartModel::Line open{"abertas", Ink::fixed(tint), 2, {}, false, {}};
    LoadChartModel::Line target{"alvo", Ink::secondary(), 1.2, {4, 3}, true, {}};
    LoadChartModel::Line probe{"probe", Ink::fixed(DS::Metric::upload, 0.8), 1, {}, false, {}};
    for (const auto& s : samples) {
        const double v = churn ? s.attempts : static_cast<double>(s.active);
        area.lower.push_back({s.t, 0});
        area.upper.push_back({s.t, v});
        open.points.push_back({s.t, v});
        target.points.push_back({s.t, static_cast<double>(s.level)});
        if (!churn && s.probeActive) probe.points.push_back({s.t, static_cast<double>(*s.probeActive)});
    }
    m.areas.push_back(std::move(area));
    m.lines = {std::move(open), std::move(target)};
    if (!probe.points.empty()) m.lines.push_back(std::move(probe));
    if (!samples.empty()) {
        for (const auto& e : marks) {
            if (e.t < samples.front().t) continue;
            if (e.kind == LoadEvent::Kind::breach)
                m.rules.push_back({true,
                                   e.t,
                                   Ink::fixed(QualityStyle::color(Quality::critical)),
                                   1.5,
                                   {},
                                   std::nullopt,
                                   {},
                                   true,
                                   false});
            else
                m.rules.push_back({true,
                                   e.t,
                                   Ink::fixed(QualityStyle::color(Quality::excellent), 0.5),
                                   1,
                                   {2, 3},
                                   std::nullopt,
                                   {},
                                   true,
                                   false});
        }
    }
    m.yUpper = LoadChartAxes::niceUpper(maxOf(m));
    LoadChartAxes::apply(m, samples, frame, LoadChartAxes::integerLabel, true);
    placeholder(m, samples);
    m.accessibleName = "Gráfico das conexões ao longo do teste";
    return m;
}

LoadChartModel LoadChartPresenters::failures(const std::vector<LoadSample>& samples, LoadChartFrame frame) {
    LoadChartModel m;
    bool any = false;
    for (const auto& s : samples) {
        const auto& f = s.failures;
        const double opening =
            static_cast<double>(f.opening()) - static_cast<double>(f.localPorts + f.localDescriptors);
        const double dropped = static_cast<double>(f.established());
        m.bars.push_back(
            {s.t, 0.8, 0, opening, Ink::fixed(QualityStyle::color(Quality::poor)), 0, std::nullopt, false, false});
        m.bars.push_back({s.t, 0.8, opening, opening + dropped, Ink::fixed(QualityStyle::color(Quality::critical)), 0,
                          std::nullopt, false, false});
        any = any || f.total() > 0;
    }
    m.yUpper = LoadChartAxes::niceUpper(maxOf(m));
    LoadChartAxes::apply(m, samples, frame, LoadChartAxes::integerLabel, true);
    placeholder(m, samples);
    if (!samples.empty() && !any) {
        m.overlay = "Nenhuma falha";
        m.overlayInk = Ink::fixed(QualityStyle::color(Quality::excellent));
        m.overlayCheckmark = true;
    }
    m.accessibleName = "Gráfico das falhas por segundo";
    return m;
}

double LoadChartPresenters::latencyTop(const std::vector<LoadSample>& samples, std::optional<double> threshold) {
    std::vector<double> values;
    for (const auto& s : samples)
        if (s.echoP95Ms) values.push_back(*s.echoP95Ms);
    for (const auto& s : samples)
        if (s.responseMs) values.push_back(s.responseMs->p95Ms);
    for (const auto& s : samples)
        if (s.connectMs) values.push_back(s.connectMs->p95Ms);
    // A NaN would break the sort of the percentile.
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    if (values.empty()) return 10;
    const double top = *std::max_element(values.begin(), values.end());
    if (!(top > 0)) return 10;
    const double p = *LoadController::percentile(values, 99);
    const double s = std::max(1.0, std::min(3 * p, top) * 1.15);
    if (threshold && *threshold <= 2 * s) return std::max(s, 1.1 * *threshold);
    return s;
}

LoadChartModel LoadChartPresenters::latency(const std::vector<LoadSample>& samples, std::optional<double> threshold,
                                            LoadChartFrame frame) {
    LoadChartModel m;
    LoadChartModel::Area band{
        "faixa", Ink::fixed(DS::Metric::latency, 0.18), Ink::fixed(DS::Metric::latency, 0.18), {}, {}};
    LoadChartModel::Line echo{"eco", Ink::fixed(DS::Metric::latency), 2, {}, false, {}};
    LoadChartModel::Line response{"resposta", Ink::fixed(DS::Metric::jitter), 1.5, {}, false, {}};
    LoadChartModel::Dots connect{Ink::fixed(DS::Metric::upload, 0.7), 10, {}};
    for (const auto& s : samples) {
        if (s.echoMs && s.echoP95Ms) {
            band.lower.push_back({s.t, *s.echoMs});
            band.upper.push_back({s.t, *s.echoP95Ms});
        }
        if (s.echoMs) echo.points.push_back({s.t, *s.echoMs});
        if (s.responseMs) response.points.push_back({s.t, s.responseMs->p95Ms});
        if (s.connectMs) connect.points.push_back({s.t, s.connectMs->p95Ms});
    }
    m.areas.push_back(std::move(band));
    m.lines = {std::move(echo), std::move(response)};
    m.dots.push_back(std::move(connect));
    m.yUpper = latencyTop(samples, threshold);
    if (threshold && m.yUpper >= *threshold)
        m.rules.push_back({false,
                           *threshold,
                           Ink::fixed(QualityStyle::color(Quality::critical), 0.6),
                           1,
                           {5, 4},
                           "limite " + Fmt::ms(threshold),
                           Ink::fixed(QualityStyle::color(Quality::critical)),
                           true,
                           true});
    LoadChartAxes::apply(m, samples, frame, LoadChartAxes::msLabel);
    m.yUnit = "ms";
    placeholder(m, samples);
    m.accessibleName = "Gráfico da latência ao longo do teste";
    return m;
}

LoadChartModel LoadChartPresenters::throughput(const std::vector<LoadSample>& samples, std::optional<double> peakDown,
                                               std::optional<double> peakUp, LoadChartFrame frame) {
    LoadChartModel m;
    LoadChartModel::Line rx{"rx", Ink::fixed(DS::Metric::download), 1.8, {}, false, {}};
    LoadChartModel::Line tx{"tx", Ink::fixed(DS::Metric::upload), 1.8, {}, false, {}};
    for (const auto& s : samples) {
        rx.points.push_back({s.t, s.rxMbps});
        tx.points.push_back({s.t, s.txMbps});
    }
    m.lines = {std::move(rx), std::move(tx)};
    if (peakDown && *peakDown > 0)
        m.rules.push_back({false,
                           *peakDown,
                           Ink::fixed(DS::Metric::download, 0.55),
                           1,
                           {5, 4},
                           "pico ↓ " + Fmt::speed(peakDown),
                           Ink::fixed(DS::Metric::download),
                           true,
                           false});
    if (peakUp && *peakUp > 0)
        m.rules.push_back({false,
                           *peakUp,
                           Ink::fixed(DS::Metric::upload, 0.55),
                           1,
                           {5, 4},
                           "pico ↑ " + Fmt::speed(peakUp),
                           Ink::fixed(DS::Metric::upload),
                           false,
                           false});
    m.yUpper = LoadChartAxes::niceUpper(maxOf(m));
    // Labels in the unit written over them: Gbps once the scale passes 1000 Mbps.
    const RateAxis rate = RateAxis::forTop(m.yUpper);
    LoadChartAxes::apply(m, samples, frame, [rate](double mbps) { return rate.label(mbps); });
    m.yUnit = rate.unit;
    placeholder(m, samples);
    m.accessibleName = "Gráfico da vazão";
    return m;
}

std::string LoadChartPresenters::shortLevel(std::int64_t n) {
    if (n < 1000) return std::to_string(n);
    const double v = static_cast<double>(n) / 1000;
    if (v == std::round(v)) return std::to_string(static_cast<std::int64_t>(std::round(v))) + " mil";
    return Fmt::number(v, 1) + " mil";
}

LoadChartModel::Ink LoadChartPresenters::pathColor(const LoadPath::Level& level) {
    using S = LoadPath::Level::Status;
    if (!level.health) return Ink::secondary(0.25);
    if (level.status == S::limited) return Ink::secondary(0.45);
    const auto band = QualityStyle::color(*LoadPath::quality(level.health));
    return level.status == S::oscillation ? Ink::fixed(band, 0.45) : Ink::fixed(band);
}

LoadChartModel LoadChartPresenters::path(const LoadPath& path) {
    LoadChartModel m;
    const auto n = static_cast<std::int64_t>(path.levels.size());
    m.xLower = -0.5;
    m.xUpper = std::max<double>(0.5, static_cast<double>(n) - 0.5);
    m.yLower = 0;
    m.yUpper = 112;
    for (int v : {0, 25, 50, 75, 100}) m.yTicks.push_back({static_cast<double>(v), std::to_string(v) + "%"});
    const std::int64_t stride = n >= 17 ? std::max<std::int64_t>(1, n / 10) : 1;
    std::string access = "Saúde por degrau: ";
    for (const auto& l : path.levels) {
        const auto i = l.index;
        LoadChartModel::Bar bar{
            static_cast<double>(i), 0.72,  0,    l.health ? static_cast<double>(*l.health) : 4.0, pathColor(l), 3,
            std::nullopt,           false, false};
        if (n <= 16) {
            bar.annotation = l.health ? std::to_string(*l.health) + "%" : std::string("—");
            bar.bold = path.clearUpTo && *path.clearUpTo == l.stats.level;
            bar.secondaryText = l.status == LoadPath::Level::Status::oscillation;
        }
        m.bars.push_back(std::move(bar));
        if (i >= 0 && i < n && i % stride == 0) m.xTicks.push_back({static_cast<double>(i), shortLevel(l.stats.level)});
        if (&l != &path.levels.front()) access += "; ";
        access += Fmt::integer(l.stats.level) + ", " + (l.health ? std::to_string(*l.health) + "%" : "sem dados");
    }
    m.rules.push_back({false, 100, Ink::secondary(0.25), 0.8, {3, 3}, std::nullopt, {}, true, false});
    m.accessibleName = access;
    return m;
}

}  // namespace kestrava
