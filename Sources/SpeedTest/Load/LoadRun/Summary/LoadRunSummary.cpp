#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "Base/DecodingError.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "LanCore/Storage/ISO8601.hpp"
#include "LoadEngine/Types/LoadLocalCapacity.hpp"
#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;
using json = nlohmann::json;

namespace {

std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// An id made from the run's id and a number: the same on every read of the record.
Uuid derivedId(const Uuid& run, std::uint64_t number) {
    std::uint64_t high = 0, low = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        high = high << 8 | run.bytes[i];
        low = low << 8 | run.bytes[i + 8];
    }
    const std::uint64_t a = mixed(high ^ mixed(number));
    const std::uint64_t b = mixed(low ^ mixed(a + number));
    Uuid id;
    for (std::size_t k = 0; k < 8; ++k) {
        id.bytes[k] = static_cast<std::uint8_t>(a >> (56 - 8 * k));
        id.bytes[k + 8] = static_cast<std::uint8_t>(b >> (56 - 8 * k));
    }
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

// Older records gave every event the nil id: such an event, or one whose id
// an earlier event of the record already holds, gets an id of its own.
void giveEventsTheirOwnIds(const Uuid& run, std::vector<LoadEvent>& events) {
    std::unordered_set<Uuid> taken;
    taken.reserve(events.size());
    std::uint64_t number = 0;
    for (LoadEvent& e : events) {
        if (e.id != Uuid{} && taken.insert(e.id).second) continue;
        do {
            e.id = derivedId(run, number++);
        } while (!taken.insert(e.id).second);
    }
}

}  // namespace

std::string LoadRunSummary::title() const {
    if (settings.mode == LoadModeChoice::churn)
        return "Conexões por segundo até " + Fmt::integer(peakLevel) + " conexões/s";
    return "Conexões simultâneas até " + Fmt::integer(peakLevel) + " conexões";
}

std::optional<double> LoadRunSummary::failureRatePercent() const {
    if (attempts == 0) return std::nullopt;
    // Time-outs of the last attempts can come after the count of attempts.
    return std::min(static_cast<double>(failures.opening()) / static_cast<double>(attempts) * 100.0, 100.0);
}

std::int64_t LoadRunSummary::peakRate() const {
    double most = 0;
    for (const auto& s : samples)
        if (s.stage ? *s.stage == LoadStage::load : s.level > 0) most = std::max(most, s.accepted);
    return static_cast<std::int64_t>(std::llround(most));
}

std::vector<LoadRateStats> LoadRunSummary::rateStats() const {
    std::vector<LoadRateStats> out;
    auto down = downloadStats ? downloadStats
                              : LoadRateStats::make(samples, load::LoadStreamDirection::download,
                                                    backgroundTargetRxMbps, peakDownloadMbps);
    auto up = uploadStats ? uploadStats
                          : LoadRateStats::make(samples, load::LoadStreamDirection::upload, backgroundTargetTxMbps,
                                                peakUploadMbps);
    if (down) out.push_back(*down);
    if (up) out.push_back(*up);
    return out;
}

std::optional<LoadPath> LoadRunSummary::loadPath() const {
    auto data = pathData ? pathData
                         : LoadPathData::make(samples, std::nullopt, settings.mode, backgroundTargetRxMbps.has_value(),
                                              backgroundTargetTxMbps.has_value());
    const std::int64_t target = std::max(settings.limit(), peakLevel);
    // A breach the ramp stopped or went back on is confirmed by that action.
    std::optional<std::int64_t> actedOn;
    if (breakingPoint && settings.stopAction != LoadStopAction::mark) actedOn = breakingPoint->level;
    return LoadPath::make(data, target, settings.mode == LoadModeChoice::churn ? "conexões/s" : "conexões", actedOn);
}

std::vector<LoadSample> LoadRunSummary::downsample(const std::vector<LoadSample>& samples, std::int64_t limit) {
    if (limit < 1 || static_cast<std::int64_t>(samples.size()) <= limit) return samples;
    const auto bucket =
        static_cast<std::size_t>(std::ceil(static_cast<double>(samples.size()) / static_cast<double>(limit)));
    std::vector<LoadSample> out;
    for (std::size_t from = 0; from < samples.size(); from += bucket) {
        const std::size_t to = std::min(from + bucket, samples.size());
        const double n = static_cast<double>(to - from);
        LoadSample merged = samples[to - 1];
        merged.level = merged.active = 0;
        merged.attempts = merged.accepted = merged.responses = merged.rxMbps = merged.txMbps = 0;
        merged.failures = {};
        merged.echoSent = merged.echoLost = 0;
        merged.echoP95Ms.reset();
        for (std::size_t i = from; i < to; ++i) {
            const auto& s = samples[i];
            merged.level = i == from ? s.level : std::max(merged.level, s.level);
            merged.active = i == from ? s.active : std::max(merged.active, s.active);
            merged.attempts += s.attempts;
            merged.accepted += s.accepted;
            merged.responses += s.responses;
            merged.rxMbps += s.rxMbps;
            merged.txMbps += s.txMbps;
            merged.failures.add(s.failures);
            merged.echoSent += s.echoSent;
            merged.echoLost += s.echoLost;
            if (s.echoP95Ms && (!merged.echoP95Ms || *s.echoP95Ms > *merged.echoP95Ms)) merged.echoP95Ms = s.echoP95Ms;
        }
        merged.attempts /= n;
        merged.accepted /= n;
        merged.responses /= n;
        merged.rxMbps /= n;
        merged.txMbps /= n;
        out.push_back(std::move(merged));
    }
    return out;
}

void to_json(json& j, const LoadRunSummary& r) {
    json out = json::object();
    out["id"] = r.id;
    if (r.origin) out["origin"] = *r.origin;
    ISO8601::encode(out["date"], r.date);
    JsonFields::put(out, "duration", r.duration);
    out["probe"] = r.probe;
    JsonFields::putOptional(out, "interface", r.interface);
    out["settings"] = r.settings;
    out["endReason"] = r.endReason;
    JsonFields::putOptional(out, "errorMessage", r.errorMessage);
    out["peakActive"] = r.peakActive;
    out["peakLevel"] = r.peakLevel;
    JsonFields::putOptional(out, "maxStableLevel", r.maxStableLevel);
    if (r.breakingPoint) out["breakingPoint"] = *r.breakingPoint;
    out["attempts"] = r.attempts;
    out["accepted"] = r.accepted;
    out["closedByApp"] = r.closedByApp;
    out["failures"] = r.failures;
    out["responses"] = r.responses;
    out["bytesReceived"] = r.bytesReceived;
    out["bytesSent"] = r.bytesSent;
    JsonFields::putOptional(out, "idleEchoMs", r.idleEchoMs);
    JsonFields::putOptional(out, "worstEchoP95Ms", r.worstEchoP95Ms);
    JsonFields::putOptional(out, "typicalEchoP95Ms", r.typicalEchoP95Ms);
    JsonFields::putOptional(out, "echoLossPercent", r.echoLossPercent);
    JsonFields::putOptional(out, "typicalResponseP50Ms", r.typicalResponseP50Ms);
    JsonFields::putOptional(out, "typicalResponseP95Ms", r.typicalResponseP95Ms);
    JsonFields::putOptional(out, "worstResponseP99Ms", r.worstResponseP99Ms);
    JsonFields::putOptional(out, "typicalConnectP95Ms", r.typicalConnectP95Ms);
    JsonFields::put(out, "peakRxMbps", r.peakRxMbps);
    JsonFields::put(out, "peakTxMbps", r.peakTxMbps);
    JsonFields::putOptional(out, "probeCPUAverage", r.probeCPUAverage);
    JsonFields::putOptional(out, "probeCPUPeak", r.probeCPUPeak);
    JsonFields::putOptional(out, "probeMemoryPeakMB", r.probeMemoryPeakMB);
    JsonFields::putOptional(out, "macCPUPeak", r.macCPUPeak);
    if (r.probeResult) out["probeResult"] = *r.probeResult;
    if (r.localLimit) out["localLimit"] = *r.localLimit;
    out["samples"] = r.samples;
    out["events"] = r.events;
    JsonFields::putOptional(out, "peakDownloadMbps", r.peakDownloadMbps);
    JsonFields::putOptional(out, "peakUploadMbps", r.peakUploadMbps);
    JsonFields::putOptional(out, "backgroundTargetRxMbps", r.backgroundTargetRxMbps);
    JsonFields::putOptional(out, "backgroundTargetTxMbps", r.backgroundTargetTxMbps);
    JsonFields::putOptional(out, "backgroundPercent", r.backgroundPercent);
    JsonFields::putOptional(out, "referenceLatencyMs", r.referenceLatencyMs);
    JsonFields::putOptional(out, "meanRxMbpsUnderLoad", r.meanRxMbpsUnderLoad);
    JsonFields::putOptional(out, "meanTxMbpsUnderLoad", r.meanTxMbpsUnderLoad);
    if (r.panelMode) out["panelMode"] = *r.panelMode;
    JsonFields::putOptional(out, "idleEchoLossPercent", r.idleEchoLossPercent);
    if (r.downloadStats) out["downloadStats"] = *r.downloadStats;
    if (r.uploadStats) out["uploadStats"] = *r.uploadStats;
    if (r.pathData) out["pathData"] = *r.pathData;
    if (r.pathMap) out["pathMap"] = *r.pathMap;
    j = std::move(out);
}

void from_json(const json& j, LoadRunSummary& r) {
    JsonFields::object(j, "run");
    LoadRunSummary o;
    o.id = JsonFields::required<Uuid>(j, "id");
    o.origin = JsonFields::optional<LoadRunSummary::ProbeInfo>(j, "origin");
    auto date = j.find("date");
    if (date == j.end()) throw DecodingError("Campo obrigatório ausente: \"date\"");
    o.date = ISO8601::decode(*date);
    o.duration = JsonFields::required<double>(j, "duration");
    auto probe = j.find("probe");
    if (probe == j.end() || !probe->is_object()) throw DecodingError("Campo obrigatório ausente: \"probe\"");
    o.probe = probe->get<LoadRunSummary::ProbeInfo>();
    o.interface = JsonFields::optional<std::string>(j, "interface");
    o.settings = JsonFields::required<LoadSettings>(j, "settings");
    o.endReason = JsonFields::required<LoadEndReason>(j, "endReason");
    o.errorMessage = JsonFields::optional<std::string>(j, "errorMessage");
    o.peakActive = JsonFields::required<std::int64_t>(j, "peakActive");
    o.peakLevel = JsonFields::required<std::int64_t>(j, "peakLevel");
    o.maxStableLevel = JsonFields::optional<std::int64_t>(j, "maxStableLevel");
    o.breakingPoint = JsonFields::optional<LoadBreakingPoint>(j, "breakingPoint");
    o.attempts = JsonFields::required<std::uint64_t>(j, "attempts");
    o.accepted = JsonFields::required<std::uint64_t>(j, "accepted");
    o.closedByApp = JsonFields::required<std::uint64_t>(j, "closedByApp");
    o.failures = JsonFields::required<load::LoadFailureCounts>(j, "failures");
    o.responses = JsonFields::required<std::uint64_t>(j, "responses");
    o.bytesReceived = JsonFields::required<std::uint64_t>(j, "bytesReceived");
    o.bytesSent = JsonFields::required<std::uint64_t>(j, "bytesSent");
    o.idleEchoMs = JsonFields::optional<double>(j, "idleEchoMs");
    o.worstEchoP95Ms = JsonFields::optional<double>(j, "worstEchoP95Ms");
    o.typicalEchoP95Ms = JsonFields::optional<double>(j, "typicalEchoP95Ms");
    o.echoLossPercent = JsonFields::optional<double>(j, "echoLossPercent");
    o.typicalResponseP50Ms = JsonFields::optional<double>(j, "typicalResponseP50Ms");
    o.typicalResponseP95Ms = JsonFields::optional<double>(j, "typicalResponseP95Ms");
    o.worstResponseP99Ms = JsonFields::optional<double>(j, "worstResponseP99Ms");
    o.typicalConnectP95Ms = JsonFields::optional<double>(j, "typicalConnectP95Ms");
    o.peakRxMbps = JsonFields::required<double>(j, "peakRxMbps");
    o.peakTxMbps = JsonFields::required<double>(j, "peakTxMbps");
    o.probeCPUAverage = JsonFields::optional<double>(j, "probeCPUAverage");
    o.probeCPUPeak = JsonFields::optional<double>(j, "probeCPUPeak");
    o.probeMemoryPeakMB = JsonFields::optional<double>(j, "probeMemoryPeakMB");
    o.macCPUPeak = JsonFields::optional<double>(j, "macCPUPeak");
    o.probeResult = JsonFields::optional<ProbeLoadResult>(j, "probeResult");
    o.localLimit = JsonFields::optional<load::LoadLocalLimit>(j, "localLimit");
    o.samples = JsonFields::requiredList<LoadSample>(j, "samples");
    o.events = JsonFields::requiredList<LoadEvent>(j, "events");
    giveEventsTheirOwnIds(o.id, o.events);
    o.peakDownloadMbps = JsonFields::optional<double>(j, "peakDownloadMbps");
    o.peakUploadMbps = JsonFields::optional<double>(j, "peakUploadMbps");
    o.backgroundTargetRxMbps = JsonFields::optional<double>(j, "backgroundTargetRxMbps");
    o.backgroundTargetTxMbps = JsonFields::optional<double>(j, "backgroundTargetTxMbps");
    o.backgroundPercent = JsonFields::optional<std::int64_t>(j, "backgroundPercent");
    o.referenceLatencyMs = JsonFields::optional<double>(j, "referenceLatencyMs");
    o.meanRxMbpsUnderLoad = JsonFields::optional<double>(j, "meanRxMbpsUnderLoad");
    o.meanTxMbpsUnderLoad = JsonFields::optional<double>(j, "meanTxMbpsUnderLoad");
    o.panelMode = JsonFields::optional<LoadPanelMode>(j, "panelMode");
    o.idleEchoLossPercent = JsonFields::optional<double>(j, "idleEchoLossPercent");
    o.downloadStats = JsonFields::optional<LoadRateStats>(j, "downloadStats");
    o.uploadStats = JsonFields::optional<LoadRateStats>(j, "uploadStats");
    o.pathData = JsonFields::optional<LoadPathData>(j, "pathData");
    o.pathMap = JsonFields::optional<PathMap>(j, "pathMap");
    r = std::move(o);
}

}  // namespace kestrava
