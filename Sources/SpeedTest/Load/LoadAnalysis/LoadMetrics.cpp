#include "SpeedTest/Load/LoadAnalysis/LoadMetrics.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {
namespace {

// None below 20 echoes sent: too few to name a loss.
std::optional<LoadEchoCount> echoes(const std::vector<const LoadSample*>& samples) {
    LoadEchoCount c;
    for (const auto* s : samples) c += {s->echoSent, s->echoLost};
    if (c.sent < 20) return std::nullopt;
    return c;
}

std::optional<double> percentOf(const std::optional<LoadEchoCount>& c) {
    if (!c) return std::nullopt;
    return static_cast<double>(c->lost) / static_cast<double>(c->sent) * 100;
}

// The idle reference is a fixed window: 3 s at one echo every 20 ms.
constexpr std::int64_t idleBaselineSeconds = 3;
constexpr std::int64_t echoesPerSecond = 50;
constexpr std::int64_t idleEchoesSent = idleBaselineSeconds * echoesPerSecond;

std::optional<LoadEchoCount> idleEchoCount(const LoadRunSummary& run) {
    if (!run.idleEchoLossPercent) return std::nullopt;
    const double lost = std::clamp(*run.idleEchoLossPercent, 0.0, 100.0) * static_cast<double>(idleEchoesSent) / 100;
    return LoadEchoCount{idleEchoesSent, std::llround(lost)};
}

std::uint64_t sum(const load::LoadFailureCounts& f, std::initializer_list<LoadFailureKind> kinds) {
    std::uint64_t total = 0;
    for (auto k : kinds) total += count(f, k);
    return total;
}

bool containsWiFi(const std::string& text) {
    std::string lower;
    for (char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return lower.find("wi-fi") != std::string::npos;
}

double ratio(const LoadRateStats& r) { return *r.requestedMbps <= 0 ? 1.0 : r.sustainedMbps / *r.requestedMbps; }

}  // namespace

LoadMetrics LoadMetrics::make(const LoadRunSummary& run) {
    using K = LoadFailureKind;
    LoadMetrics m;
    m.isChurn = run.settings.mode == LoadModeChoice::churn;
    m.target = std::max<std::int64_t>(1, run.peakLevel);
    m.peakActive = run.peakActive;
    m.peakRate = run.peakRate();
    m.reach = static_cast<double>(m.isChurn ? m.peakRate : m.peakActive) / static_cast<double>(m.target);

    const auto& f = run.failures;
    auto opening = sum(f, {K::refused, K::connectTimeout, K::unreachable, K::probeLimit, K::probeRefused,
                           K::acceptTimeout, K::localPorts, K::localDescriptors});
    auto local = sum(f, {K::localPorts, K::localDescriptors});
    m.openingFailures = opening > local ? static_cast<std::int64_t>(opening - local) : 0;
    // Time-outs of attempts counted before a window can outnumber its attempts.
    if (run.attempts > 0) m.openingFailures = std::min(m.openingFailures, static_cast<std::int64_t>(run.attempts));
    m.openingFailurePercent =
        run.attempts == 0 ? 0 : static_cast<double>(m.openingFailures) / static_cast<double>(run.attempts) * 100;

    // A drop is what this side saw fail: the probe also counts as dropped the
    // connections this side closed by plan when their farewell was cut short,
    // so its figure never raises the count of a client that lost none.
    m.drops = static_cast<std::int64_t>(sum(f, {K::reset, K::closedByPeer, K::stalled}));
    if (m.isChurn) {
        // Each churn connection is opened for one exchange: a drop is a share
        // of the connections this side opened, never nothing at all.
        const auto opened = std::max<std::uint64_t>(
            {run.accepted, run.attempts, static_cast<std::uint64_t>(std::max<std::int64_t>(m.drops, 1))});
        m.dropPercent = static_cast<double>(m.drops) / static_cast<double>(opened) * 100;
    } else {
        std::uint64_t accepted = run.accepted;
        if (run.probeResult) accepted = std::max(accepted, run.probeResult->accepted.value_or(0));
        accepted = std::max<std::uint64_t>(accepted, static_cast<std::uint64_t>(std::max<std::int64_t>(m.drops, 1)));
        m.dropPercent = static_cast<double>(m.drops) / static_cast<double>(accepted) * 100;
    }

    std::vector<const LoadSample*> loadSamples, filling;
    for (const auto& s : run.samples) {
        if (s.stage ? *s.stage == LoadStage::load : s.level > 0) loadSamples.push_back(&s);
        if (s.stage == LoadStage::filling) filling.push_back(&s);
    }
    m.calibrationOnly = LoadAnalysis::stoppedInCalibration(run);
    if (!loadSamples.empty()) m.loadSeconds = std::max(0.0, loadSamples.back()->t - loadSamples.front()->t);

    const bool filled = run.backgroundPercent && (run.backgroundTargetRxMbps || run.backgroundTargetTxMbps);
    m.filled = filled;
    m.idleMs = run.idleEchoMs;
    if (filled) m.filledReferenceMs = run.referenceLatencyMs;
    m.typicalP95Ms = run.typicalEchoP95Ms;
    m.loadEchoes = echoes(loadSamples);
    m.loadLossPercent = percentOf(m.loadEchoes);
    if (!m.loadLossPercent) m.loadLossPercent = run.echoLossPercent;
    if (filled) {
        m.fillEchoes = echoes(filling);
        m.filledLossPercent = percentOf(m.fillEchoes);
    }
    m.idleLossPercent = run.idleEchoLossPercent;
    m.idleEchoes = idleEchoCount(run);
    m.responseP95Ms = run.typicalResponseP95Ms;
    m.responseP99Ms = run.worstResponseP99Ms;
    m.connectP95Ms = run.typicalConnectP95Ms;
    m.rates = run.rateStats();
    m.isWiFi = run.interface && containsWiFi(*run.interface);
    return m;
}

std::optional<double> LoadMetrics::worstSustainRatio() const {
    std::optional<double> worst;
    for (const auto& r : rates)
        if (r.requestedMbps) worst = std::min(worst.value_or(ratio(r)), ratio(r));
    return worst;
}

std::string LoadMetrics::sustainDetail() const {
    std::string out;
    for (const auto& r : rates) {
        if (!r.requestedMbps) continue;
        if (!out.empty()) out += " · ";
        out += (r.direction == load::LoadStreamDirection::download ? "download" : "upload");
        out += " sustentado " + Fmt::speed(r.sustainedMbps) + " de " + Fmt::speed(*r.requestedMbps);
    }
    return out;
}

bool LoadMetrics::lossFromIdle() const {
    if (!loadLossPercent || !idleEchoes || !idleLossPercent || *idleLossPercent <= 0.5) return false;
    // A few seconds of idle echoes say little on their own: the counts, not
    // the shares, say what chance allows.
    LoadEchoCount before = *idleEchoes;
    if (countsFillAsIdle()) before += *fillEchoes;
    // A loss without its count (an older record) is taken as exact.
    const double lowest = loadEchoes ? loadEchoes->lowest() : *loadLossPercent / 100;
    return lowest <= before.highest();
}

bool LoadMetrics::countsFillAsIdle() const { return fillEchoes && !fillAddedLoss(); }

bool LoadMetrics::fillShowsIdleLoss() const {
    // The fill lost the larger share before the connections: the idle share
    // alone would understate the loss already there.
    return lossFromIdle() && countsFillAsIdle() && idleEchoes && fillEchoes->share() > idleEchoes->share();
}

bool LoadMetrics::fillAddedLoss() const {
    if (!fillEchoes) return false;
    if (!idleEchoes) return *filledLossPercent > 1;
    return fillEchoes->above(*idleEchoes);
}

std::string LoadMetrics::unit() const { return isChurn ? "conexões/s" : "conexões"; }

}  // namespace kestrava
