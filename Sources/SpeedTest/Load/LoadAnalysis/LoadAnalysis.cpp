#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysisRules.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadTips.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {
namespace {

using Points = std::vector<std::pair<double, double>>;

double curve(const Points& p, double v) {
    if (p.empty()) return 0;
    if (v <= p.front().first) return p.front().second;
    if (p.size() == 1 || v >= p.back().first) return p.back().second;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        auto [x0, y0] = p[i];
        auto [x1, y1] = p[i + 1];
        if (x0 <= v && v <= x1) return std::clamp(y0 + (y1 - y0) * (v - x0) / (x1 - x0), 0.0, 100.0);
    }
    return p.back().second;
}

const Points queueCurve{{5, 100}, {15, 90}, {30, 80}, {60, 65}, {100, 50}, {200, 35}, {400, 20}, {800, 10}};
const Points riseCurve{{2, 100}, {10, 90}, {25, 75}, {50, 60}, {100, 45}, {250, 25}, {600, 10}};
const Points lossCurve{{0.1, 100}, {0.5, 95}, {1, 90}, {2, 80}, {5, 60}, {10, 40}, {20, 20}, {40, 5}};
const Points sustainCurve{{0.2, 0}, {0.4, 30}, {0.6, 55}, {0.8, 80}, {0.95, 100}};
const Points responseCurve{{10, 100}, {30, 90}, {100, 75}, {300, 55}, {1000, 30}, {3000, 10}};

std::vector<LoadAnalysis::Component> makeComponents(const LoadMetrics& m) {
    using loadrules::percent;
    std::vector<LoadAnalysis::Component> out;
    double conn = std::clamp(
        100 - 200 * std::max(0.0, 0.98 - m.reach) - 12 * m.openingFailurePercent - 40 * m.dropPercent, 0.0, 100.0);
    std::string connDetail = m.isChurn
                                 ? Fmt::integer(m.peakRate) + "/s de " + Fmt::integer(m.target) + "/s; falhas " +
                                       percent(m.openingFailurePercent)
                                 : Fmt::integer(m.peakActive) + " de " + Fmt::integer(m.target) + "; falhas ao abrir " +
                                       percent(m.openingFailurePercent) + "; quedas " + percent(m.dropPercent);
    out.push_back({"Conexões", conn, 35, connDetail});

    std::vector<double> parts;
    if (m.idleMs && m.filledReferenceMs)
        parts.push_back(curve(queueCurve, std::max(0.0, *m.filledReferenceMs - *m.idleMs)));
    auto base = m.filledReferenceMs ? m.filledReferenceMs : m.idleMs;
    if (m.typicalP95Ms && base) parts.push_back(curve(riseCurve, std::max(0.0, *m.typicalP95Ms - *base)));
    if (!parts.empty()) {
        double mean = 0;
        for (double p : parts) mean += p;
        mean /= static_cast<double>(parts.size());
        std::vector<std::string> texts;
        if (m.idleMs) texts.push_back("sem carga " + Fmt::ms(m.idleMs));
        if (m.filledReferenceMs) texts.push_back("rede cheia " + Fmt::ms(m.filledReferenceMs));
        if (m.typicalP95Ms) texts.push_back("com as conexões " + Fmt::ms(m.typicalP95Ms));
        std::string detail;
        for (const auto& t : texts) detail += (detail.empty() ? "" : " · ") + t;
        out.push_back({"Latência", mean, 25, detail});
    }
    if (m.loadLossPercent)
        out.push_back({"Perda de pacotes", curve(lossCurve, *m.loadLossPercent), 15,
                       "eco UDP durante a carga: " + percent(*m.loadLossPercent)});
    if (auto worst = m.worstSustainRatio())
        out.push_back({"Banda mantida", curve(sustainCurve, *worst), 15, m.sustainDetail()});
    if (m.responseP95Ms) {
        double penalty = !m.connectP95Ms ? 0 : *m.connectP95Ms > 1000 ? 20 : *m.connectP95Ms > 300 ? 10 : 0;
        std::string detail = "p95 " + Fmt::ms(m.responseP95Ms);
        if (m.connectP95Ms) detail += " · conectar p95 " + Fmt::ms(m.connectP95Ms);
        out.push_back({"Tempo de resposta", std::clamp(curve(responseCurve, *m.responseP95Ms) - penalty, 0.0, 100.0),
                       10, detail});
    }
    return out;
}

// Highest score of a run with a confirmed breaking point: the top of "Boa".
constexpr int brokenScoreCap = 89;

LoadAnalysis::Grade gradeOf(int score) {
    using G = LoadAnalysis::Grade;
    if (score >= 90) return G::excellent;
    if (score >= 75) return G::good;
    if (score >= 60) return G::fair;
    if (score >= 40) return G::poor;
    return G::critical;
}

std::optional<LoadBreakingPoint> judgeBreakingPoint(const LoadMetrics& m, const LoadRunSummary& run,
                                                    const std::optional<LoadPath>& path) {
    if (path) {
        if (!path->rupture) return std::nullopt;
        const auto& r = *path->rupture;
        return LoadBreakingPoint{r.stats.start, r.stats.level,
                                 r.mainEffect().value_or(LoadPath::band(r.health.value_or(0)))};
    }
    if (!run.breakingPoint) return std::nullopt;
    if (m.filledReferenceMs && run.breakingPoint->cause.find("eco UDP") != std::string::npos) return std::nullopt;
    return run.breakingPoint;
}

std::vector<LoadAnalysis::Finding> ofKind(const std::vector<LoadAnalysis::Finding>& all,
                                          LoadAnalysis::Finding::Kind kind) {
    std::vector<LoadAnalysis::Finding> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const auto& f) { return f.kind == kind; });
    return out;
}

}  // namespace

bool LoadAnalysis::stoppedInCalibration(const LoadRunSummary& run) {
    // The samples say how far the run got: the fill's control group opens
    // connections too, and they are no load. A record without samples has
    // only its counters to go by.
    if (run.samples.empty()) return run.attempts == 0 && run.peakActive == 0;
    return std::none_of(run.samples.begin(), run.samples.end(),
                        [](const auto& s) { return s.stage ? *s.stage == LoadStage::load : s.level > 0; });
}

bool LoadAnalysis::countsControlGroup(const LoadRunSummary& run) {
    return run.attempts > 0 && stoppedInCalibration(run) && whatRan(run).fill;
}

LoadAnalysis::Rupture LoadAnalysis::ruptureOf(const LoadRunSummary& run,
                                              const std::optional<LoadBreakingPoint>& judged) {
    if (judged) return Rupture::confirmed;
    // A breach the ramp acted on is never "no rupture", even unconfirmed.
    if (run.breakingPoint && run.settings.stopAction != LoadStopAction::mark) return Rupture::unconfirmed;
    return Rupture::none;
}

LoadAnalysis::Ran LoadAnalysis::whatRan(const LoadRunSummary& run) {
    // A peak is stored once its measurement ends; one of 0 is a measure only
    // when a second of it was taken (none are taken when it is switched off).
    auto measured = [&](const std::optional<double>& peak, LoadStage stage) {
        return peak && (*peak > 0 || std::any_of(run.samples.begin(), run.samples.end(),
                                                 [stage](const auto& s) { return s.stage == stage; }));
    };
    Ran ran;
    ran.downloadPeak = measured(run.peakDownloadMbps, LoadStage::peakDownload);
    ran.uploadPeak = measured(run.peakUploadMbps, LoadStage::peakUpload);
    ran.fill = run.backgroundPercent && (run.backgroundTargetRxMbps || run.backgroundTargetTxMbps);
    ran.load = !stoppedInCalibration(run);
    return ran;
}

LoadAnalysis LoadAnalysis::analyze(const LoadRunSummary& run) {
    auto m = LoadMetrics::make(run);
    LoadAnalysis a;
    a.ran = whatRan(run);
    if (m.calibrationOnly) {
        // No load connection was opened: the calibration figures stay, nothing is judged.
        a.graded = false;
        a.findings.push_back({Finding::Kind::info, std::string(calibrationTitle),
                              "Parado antes de abrir as conexões de carga (" + loadrules::endText(run.endReason) +
                                  "): sem nota, sem ponto de ruptura e sem dicas.",
                              std::nullopt});
        a.verdict = "Sem nota: nenhuma conexão de carga chegou a ser aberta, então não há o que avaliar.";
        a.normalUse = loadrules::normalUse(m, run);
        return a;
    }
    a.loadLossPercent = m.loadLossPercent;
    a.components = makeComponents(m);
    double weighted = 0, weights = 0;
    for (const auto& c : a.components) {
        weighted += c.score * c.weight;
        weights += c.weight;
    }
    a.score = static_cast<int>(std::lround(weighted / weights));
    a.path = run.loadPath();
    const LoadPath* path = a.path ? &*a.path : nullptr;
    a.findings = loadrules::connectionFindings(m, run, path);
    for (auto&& part :
         {loadrules::throughputFindings(m), loadrules::latencyFindings(m), loadrules::otherFindings(m, run)})
        a.findings.insert(a.findings.end(), part.begin(), part.end());
    a.breakingPoint = judgeBreakingPoint(m, run, a.path);
    // A network that broke under the load is not excellent, however well the
    // averages came out: the score stops just below the top grade.
    if (a.breakingPoint) a.score = std::min(a.score, brokenScoreCap);
    a.grade = gradeOf(a.score);
    a.rupture = ruptureOf(run, a.breakingPoint);
    a.sustained = path ? path->clearUpTo : run.maxStableLevel;
    a.verdict = loadrules::verdict(m, a.findings);
    a.tipTriggers = loadrules::triggers(m, run, a.findings);
    a.stressContext = loadrules::stressContext(m, run);
    a.normalUse = loadrules::normalUse(m, run);
    a.rates = m.rates;
    return a;
}

std::vector<LoadAnalysis::Finding> LoadAnalysis::positives() const { return ofKind(findings, Finding::Kind::positive); }

std::vector<LoadAnalysis::Finding> LoadAnalysis::problems() const {
    auto out = ofKind(findings, Finding::Kind::negative);
    auto attention = ofKind(findings, Finding::Kind::attention);
    out.insert(out.end(), attention.begin(), attention.end());
    return out;
}

std::vector<LoadAnalysis::Finding> LoadAnalysis::notes() const { return ofKind(findings, Finding::Kind::info); }

std::vector<LoadTip> LoadAnalysis::tips() const { return prioritizedTips(tipTriggers, 2, 10); }

const std::vector<LoadTipTrigger>& LoadAnalysis::tipPriority() {
    using T = LoadTipTrigger;
    static const std::vector<T> order{
        T::throughputDrop,  T::bufferbloat,   T::packetLoss, T::connectionDrops, T::stalledConnections,
        T::connectTimeouts, T::slowResponses, T::wifiShared, T::probeCPU,        T::macCPU,
        T::localPorts,      T::wifiTest,      T::allGood};
    return order;
}

std::vector<LoadTip> LoadAnalysis::prioritizedTips(const std::set<LoadTipTrigger>& triggers, std::size_t perTrigger,
                                                   std::size_t total) {
    std::vector<LoadTip> out;
    if (triggers.empty()) return out;
    for (auto t : tipPriority()) {
        if (!triggers.contains(t)) continue;
        auto group = LoadTips::tips({t});
        std::size_t keep = (t == LoadTipTrigger::wifiTest || t == LoadTipTrigger::allGood) ? 1 : perTrigger;
        for (std::size_t i = 0; i < std::min(keep, group.size()); ++i) out.push_back(group[i]);
        if (out.size() >= total) break;
    }
    if (out.size() > total) out.resize(total);
    return out;
}

std::string LoadAnalysis::Finding::id() const { return std::string(rawValue(kind)) + title; }

std::string_view rawValue(LoadAnalysis::Grade grade) {
    using G = LoadAnalysis::Grade;
    switch (grade) {
    case G::excellent: return "excellent";
    case G::good: return "good";
    case G::fair: return "fair";
    case G::poor: return "poor";
    case G::critical: return "critical";
    }
    return "critical";
}

std::optional<LoadAnalysis::Grade> loadGrade(std::string_view text) {
    using G = LoadAnalysis::Grade;
    for (auto g : {G::excellent, G::good, G::fair, G::poor, G::critical})
        if (rawValue(g) == text) return g;
    return std::nullopt;
}

std::string_view title(LoadAnalysis::Grade grade) {
    using G = LoadAnalysis::Grade;
    switch (grade) {
    case G::excellent: return "Excelente";
    case G::good: return "Boa";
    case G::fair: return "Regular";
    case G::poor: return "Ruim";
    case G::critical: return "Crítica";
    }
    return "Crítica";
}

Quality quality(LoadAnalysis::Grade grade) {
    using G = LoadAnalysis::Grade;
    switch (grade) {
    case G::excellent: return Quality::excellent;
    case G::good: return Quality::good;
    case G::fair: return Quality::fair;
    case G::poor: return Quality::poor;
    case G::critical: return Quality::critical;
    }
    return Quality::critical;
}

std::string_view rawValue(LoadAnalysis::Finding::Kind kind) {
    using K = LoadAnalysis::Finding::Kind;
    switch (kind) {
    case K::positive: return "positive";
    case K::negative: return "negative";
    case K::attention: return "attention";
    case K::info: return "info";
    }
    return "info";
}

std::optional<LoadAnalysis::Finding::Kind> findingKind(std::string_view text) {
    using K = LoadAnalysis::Finding::Kind;
    for (auto k : {K::positive, K::negative, K::attention, K::info})
        if (rawValue(k) == text) return k;
    return std::nullopt;
}

}  // namespace kestrava
