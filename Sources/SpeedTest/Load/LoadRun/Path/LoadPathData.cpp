#include "SpeedTest/Load/LoadRun/Path/LoadPathData.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "SpeedTest/Load/LoadRun/Path/FailureTimeline.hpp"
#include "SpeedTest/Load/LoadRun/Path/PathMath.hpp"
#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::FailureTimeline;
using detail::JsonFields;

namespace {

std::vector<LoadSample> loadSamples(const std::vector<LoadSample>& samples) {
    std::vector<LoadSample> out;
    for (const auto& s : samples)
        if ((!s.stage || *s.stage == LoadStage::load) && s.level > 0) out.push_back(s);
    return out;
}

bool reachedLevel(const LoadSample& s, std::int64_t level, LoadModeChoice mode) {
    if (mode == LoadModeChoice::churn) return s.attempts >= 0.9 * static_cast<double>(level);
    return static_cast<double>(s.active) >= 0.98 * static_cast<double>(level);
}

std::vector<LoadSample> responding(const std::vector<LoadSample>& samples) {
    std::vector<LoadSample> out;
    for (const auto& s : samples)
        if (s.responseMs && s.responses >= 10) out.push_back(s);
    return out;
}

template <typename F>
std::vector<double> values(const std::vector<LoadSample>& samples, F field) {
    std::vector<double> out;
    for (const auto& s : samples)
        if (auto v = field(s)) out.push_back(*v);
    return out;
}

template <typename F>
std::optional<double> largest(const std::vector<LoadSample>& samples, F field) {
    std::optional<double> best;
    for (const auto& s : samples)
        if (auto v = field(s); v && (!best || *v > *best)) best = *v;
    return best;
}

std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::llround(v)); }

std::pair<LoadLevelStats, std::vector<LoadSample>> measure(const std::vector<LoadSample>& group, std::int64_t level,
                                                           LoadModeChoice mode, const FailureTimeline::Totals& failures,
                                                           bool hasDownload, bool hasUpload, bool whole) {
    std::vector<LoadSample> stable;
    std::int64_t reachedCount = 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
        // A second with connections still opening has not settled: their
        // time-outs are yet to come. Churn opens all the time, so not there.
        const bool settled = mode == LoadModeChoice::churn || group[i].opening == 0;
        const bool reached = whole || ((i >= 1 || group.size() == 1) && settled && reachedLevel(group[i], level, mode));
        if (reached) {
            stable.push_back(group[i]);
            ++reachedCount;
        }
    }
    if (reachedCount == 0 && group.size() >= 3) stable.assign(group.begin() + 1, group.end());
    const auto answering = responding(stable);

    LoadLevelStats st;
    st.level = level;
    if (!group.empty()) {
        st.start = group.front().t;
        st.end = group.back().t;
    }
    st.stableSeconds = reachedCount;
    st.totalSeconds = static_cast<std::int64_t>(group.size());
    st.reached = reachedCount > 0;
    double activeSum = 0;
    for (const auto& s : group) {
        st.maxActive = std::max(st.maxActive, s.active);
        activeSum += static_cast<double>(s.active);
        st.attempts += s.attempts;
        st.responses += s.responses;
    }
    st.meanActive = group.empty() ? 0 : activeSum / static_cast<double>(group.size());
    st.openingFailures = rounded(failures.opening);
    st.drops = rounded(failures.drops);
    st.localFailures = rounded(failures.local);
    double rx = 0, tx = 0;
    for (const auto& s : stable) {
        st.echoSent += s.echoSent;
        st.echoLost += s.echoLost;
        rx += s.rxMbps;
        tx += s.txMbps;
    }
    if (!stable.empty()) {
        st.rxMbps = rx / static_cast<double>(stable.size());
        st.txMbps = tx / static_cast<double>(stable.size());
    }
    st.echoP95Ms = PathMath::median(values(stable, [](const LoadSample& s) { return s.echoP95Ms; }));
    st.echoMedianMs = PathMath::median(values(stable, [](const LoadSample& s) { return s.echoMs; }));
    st.responseP95Ms = PathMath::median(values(answering, [](const LoadSample& s) {
        return s.responseMs ? std::optional<double>(s.responseMs->p95Ms) : std::nullopt;
    }));
    st.responseP50Ms = PathMath::median(values(answering, [](const LoadSample& s) {
        return s.responseMs ? std::optional<double>(s.responseMs->p50Ms) : std::nullopt;
    }));
    st.connectP95Ms = PathMath::median(values(group, [](const LoadSample& s) {
        return s.connectMs ? std::optional<double>(s.connectMs->p95Ms) : std::nullopt;
    }));
    if (hasDownload)
        st.downMbps = PathMath::median(values(stable, [](const LoadSample& s) { return s.backgroundRxMbps; }));
    if (hasUpload) st.upMbps = PathMath::median(values(stable, [](const LoadSample& s) { return s.backgroundTxMbps; }));
    st.probeCPUMax = largest(group, [](const LoadSample& s) { return s.probeCPU; });
    st.macCPUMax = largest(group, [](const LoadSample& s) { return s.macCPU; });
    return {st, stable};
}

}  // namespace

std::vector<std::vector<LoadSample>> LoadPathData::consecutiveGroups(const std::vector<LoadSample>& samples) {
    std::vector<std::vector<LoadSample>> groups;
    for (const auto& s : samples) {
        if (!groups.empty() && groups.back().back().level == s.level)
            groups.back().push_back(s);
        else
            groups.push_back({s});
    }
    return groups;
}

double LoadPathData::failureFloor(const std::vector<LoadLevelStats>& levels,
                                  std::optional<double> referenceLossPercent) {
    if (!referenceLossPercent || !(*referenceLossPercent > 0)) return 0;
    std::vector<LoadLevelStats> kept;
    for (const auto& l : levels)
        if (l.attempts >= 100) kept.push_back(l);
    if (kept.empty()) return 0;
    std::stable_sort(kept.begin(), kept.end(),
                     [](const LoadLevelStats& a, const LoadLevelStats& b) { return a.level < b.level; });
    std::vector<double> ratios, weights;
    for (const auto& l : kept) {
        ratios.push_back(static_cast<double>(l.openingFailures) / l.attempts);
        weights.push_back(l.attempts);
    }
    const auto fit = PathMath::isotonic(ratios, weights);
    const double loss = *referenceLossPercent / 100.0;
    return std::min(loss * loss, fit.front());
}

LoadPathReference LoadPathData::makeReference(const std::vector<LoadSample>& fill, const std::vector<LoadSample>& first,
                                              bool hasDownload, bool hasUpload) {
    const std::vector<LoadSample> steady =
        fill.size() >= 5 ? std::vector<LoadSample>(fill.begin() + 2, fill.end()) : fill;
    LoadPathReference r;
    const bool filled = steady.size() >= 3;
    const auto& base = filled ? steady : first;
    r.source = filled ? LoadPathReference::Source::filledNetwork : LoadPathReference::Source::firstLevel;

    auto answering = filled ? responding(steady) : std::vector<LoadSample>{};
    const std::size_t count = answering.size();
    if (count < 3) answering = responding(first);
    r.responseFromFirstLevel = count < 3;

    r.seconds = static_cast<std::int64_t>(base.size());
    const auto echoes = values(base, [](const LoadSample& s) { return s.echoP95Ms; });
    r.echoP95Ms = PathMath::median(echoes);
    r.echoSpread = PathMath::spread(echoes);
    for (const auto& s : base) {
        r.echoSent += s.echoSent;
        r.echoLost += s.echoLost;
    }
    const auto responses = values(answering, [](const LoadSample& s) {
        return s.responseMs ? std::optional<double>(s.responseMs->p95Ms) : std::nullopt;
    });
    r.responseP95Ms = PathMath::median(responses);
    r.responseSpread = PathMath::spread(responses);
    if (count >= 3) {
        std::int64_t most = 0;
        for (const auto& s : steady) most = std::max(most, s.active);
        r.controlConnections = most;
    }
    std::vector<double> down, up;
    if (filled && hasDownload) down = values(steady, [](const LoadSample& s) { return s.backgroundRxMbps; });
    if (filled && hasUpload) up = values(steady, [](const LoadSample& s) { return s.backgroundTxMbps; });
    r.downMbps = PathMath::median(down);
    r.downSpread = PathMath::spread(down);
    r.upMbps = PathMath::median(up);
    r.upSpread = PathMath::spread(up);
    r.failureFloor = 0;
    return r;
}

std::vector<LoadLevelStats> LoadPathData::sustainedWindows(const std::vector<LoadSample>& samples, LoadModeChoice mode,
                                                           bool hasDownload, bool hasUpload) {
    const auto load = loadSamples(samples);
    const auto groups = consecutiveGroups(load);
    if (groups.empty()) return {};
    const auto& last = groups.back();
    const std::int64_t level = last.front().level;
    std::vector<LoadSample> held;
    for (std::size_t i = 1; i < last.size(); ++i)
        if (reachedLevel(last[i], level, mode)) held.push_back(last[i]);
    if (held.empty() || held.back().t - held.front().t < 60) return {};

    const FailureTimeline timeline(load);
    const double span = held.back().t - held.front().t;
    const double window = std::max(30.0, std::ceil(span / 20));
    std::vector<LoadLevelStats> out;
    for (double start = held.front().t; start <= held.back().t; start += window) {
        const double end = start + window;
        std::vector<LoadSample> members;
        for (const auto& s : held)
            if (s.t >= start && s.t < end) members.push_back(s);
        if (!members.empty() && members.back().t - members.front().t + 1 >= window / 2)
            out.push_back(
                measure(members, level, mode, timeline.sum(start - 0.5, end - 0.5), hasDownload, hasUpload, true)
                    .first);
    }
    return out;
}

std::optional<LoadPathData> LoadPathData::make(const std::vector<LoadSample>& samples,
                                               const std::optional<std::vector<LoadSample>>& sustained,
                                               LoadModeChoice mode, bool hasDownload, bool hasUpload) {
    const auto load = loadSamples(samples);
    const auto groups = consecutiveGroups(load);
    if (groups.empty() || load.size() < 2) return std::nullopt;
    const FailureTimeline timeline(load);
    constexpr double infinity = std::numeric_limits<double>::infinity();

    LoadPathData data;
    data.mode = mode;
    std::vector<LoadSample> firstStable;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const double after = i == 0 ? -infinity : groups[i - 1].back().t + 0.5;
        const double through = i + 1 == groups.size() ? infinity : groups[i].back().t + 0.5;
        auto [stats, stable] = measure(groups[i], groups[i].front().level, mode, timeline.sum(after, through),
                                       hasDownload, hasUpload, false);
        data.levels.push_back(stats);
        if (i == 0) firstStable = std::move(stable);
    }
    std::vector<LoadSample> fill;
    for (const auto& s : samples)
        if (s.stage == LoadStage::filling) fill.push_back(s);
    data.reference = makeReference(fill, firstStable, hasDownload, hasUpload);
    data.reference.failureFloor = failureFloor(data.levels, data.reference.echoLossPercent());
    data.windows = sustainedWindows(sustained ? *sustained : samples, mode, hasDownload, hasUpload);
    return data;
}

void to_json(nlohmann::json& j, const LoadPathData& d) {
    nlohmann::json out = nlohmann::json::object();
    out["mode"] = d.mode;
    out["reference"] = d.reference;
    out["levels"] = d.levels;
    out["windows"] = d.windows;
    j = std::move(out);
}

void from_json(const nlohmann::json& j, LoadPathData& d) {
    JsonFields::object(j, "pathData");
    LoadPathData o;
    o.mode = JsonFields::required<LoadModeChoice>(j, "mode");
    o.reference = JsonFields::required<LoadPathReference>(j, "reference");
    o.levels = JsonFields::requiredList<LoadLevelStats>(j, "levels");
    o.windows = JsonFields::requiredList<LoadLevelStats>(j, "windows");
    d = std::move(o);
}

}  // namespace kestrava
