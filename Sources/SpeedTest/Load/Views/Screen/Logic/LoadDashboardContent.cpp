#include "SpeedTest/Load/Views/Screen/Logic/LoadDashboardContent.hpp"

#include <algorithm>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"

namespace kestrava {

namespace {

bool isMark(const LoadEvent& e) { return e.kind == LoadEvent::Kind::stable || e.kind == LoadEvent::Kind::breach; }

std::vector<LoadEvent> markEvents(std::span<const LoadEvent> events) {
    std::vector<LoadEvent> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out), isMark);
    return out;
}

RgbColor loadTint() { return FeatureCatalog::tint(Feature::load); }

}  // namespace

bool LoadDashboardContent::showsLive(const LoadDashboardInputs& in) { return !in.idle || in.summary == nullptr; }

bool LoadDashboardContent::hasLiveData(const LoadDashboardInputs& in) { return !in.idle || !in.liveSamples.empty(); }

LoadDashboardContent::Top LoadDashboardContent::top(const LoadDashboardInputs& in) {
    if (showsLive(in)) return hasLiveData(in) ? Top::live : Top::nothing;
    return Top::summary;
}

bool LoadDashboardContent::showsRun(const LoadDashboardInputs& in) { return !samples(in).empty() || !in.idle; }

std::span<const LoadSample> LoadDashboardContent::samples(const LoadDashboardInputs& in) {
    if (showsLive(in)) return in.liveSamples;
    return in.summary->samples;
}

std::span<const LoadEvent> LoadDashboardContent::events(const LoadDashboardInputs& in) {
    if (showsLive(in)) return in.liveEvents;
    return in.summary->events;
}

const LoadSettings& LoadDashboardContent::settings(const LoadDashboardInputs& in) {
    return showsLive(in) ? in.displaySettings : in.summary->settings;
}

std::optional<double> LoadDashboardContent::peakDown(const LoadDashboardInputs& in) {
    return showsLive(in) ? in.peakDownloadMbps : in.summary->peakDownloadMbps;
}

std::optional<double> LoadDashboardContent::peakUp(const LoadDashboardInputs& in) {
    return showsLive(in) ? in.peakUploadMbps : in.summary->peakUploadMbps;
}

std::optional<double> LoadDashboardContent::latencyThreshold(const LoadDashboardInputs& in) {
    const LoadSettings& s = settings(in);
    if (!s.stopOnLatency) return std::nullopt;
    const auto reference = showsLive(in) ? in.referenceLatencyMs : in.summary->referenceLatencyMs;
    return reference.value_or(0) + s.latencyMs;
}

std::vector<LoadEvent> LoadDashboardContent::marks(const LoadDashboardInputs& in) {
    if (showsLive(in)) return markEvents(in.liveEvents);
    if (const auto path = in.summary->loadPath()) return path->marks();
    return markEvents(in.summary->events);
}

load::LoadFailureCounts LoadDashboardContent::failures(const LoadDashboardInputs& in) {
    return showsLive(in) ? in.liveFailures : in.summary->failures;
}

LoadDashboardContent::ProbeSide LoadDashboardContent::probeSide(const LoadDashboardInputs& in) {
    if (showsLive(in)) return {in.probeCounters, std::nullopt, in.liveActive};
    return {std::nullopt, in.summary->probeResult, std::nullopt};
}

std::string LoadDashboardContent::connectionsTitle(LoadModeChoice mode) {
    return mode == LoadModeChoice::churn ? "Conexões por segundo" : "Conexões";
}

std::vector<LoadDashboardContent::LegendItem> LoadDashboardContent::connectionsLegend(LoadModeChoice mode) {
    if (mode == LoadModeChoice::churn) return {{"abertas por segundo", loadTint()}, {"alvo", std::nullopt}};
    return {{"abertas (computador)", loadTint()}, {"alvo", std::nullopt}, {"no Probe", DS::Metric::upload}};
}

std::vector<LoadDashboardContent::LegendItem> LoadDashboardContent::latencyLegend(std::span<const LoadSample> visible) {
    std::vector<LegendItem> out{{"rede (eco UDP)", DS::Metric::latency}, {"p95 do eco", DS::Metric::latency, 0.45}};
    if (std::any_of(visible.begin(), visible.end(), [](const LoadSample& s) { return s.responseMs.has_value(); }))
        out.push_back({"resposta (p95)", DS::Metric::jitter});
    if (std::any_of(visible.begin(), visible.end(), [](const LoadSample& s) { return s.connectMs.has_value(); }))
        out.push_back({"conectar (p95)", DS::Metric::upload});
    return out;
}

std::vector<LoadDashboardContent::LegendItem> LoadDashboardContent::failuresLegend() {
    return {{"ao abrir", QualityStyle::color(Quality::poor)},
            {"conexões que caíram", QualityStyle::color(Quality::critical)}};
}

std::vector<LoadDashboardContent::LegendItem> LoadDashboardContent::throughputLegend() {
    return {{"recebido", DS::Metric::download}, {"enviado", DS::Metric::upload}};
}

}  // namespace kestrava
