#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadNarrative.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {
namespace {

using Kind = LoadAnalysis::Finding::Kind;

// A concurrent run on a filled network: ten seconds of fill, then ramp steps.
struct Run {
    LoadRunSummary r;
    double t = 0;

    Run() {
        r.settings = LoadSettings::normal(4000);
        r.settings.mode = LoadModeChoice::concurrent;
        r.idleEchoMs = 1;
        r.idleEchoLossPercent = 0;
        r.referenceLatencyMs = 2;
        r.backgroundPercent = 80;
        r.backgroundTargetRxMbps = 100;
    }
    LoadSample sample(std::int64_t level, LoadStage stage) const {
        LoadSample s;
        s.t = t;
        s.level = level;
        s.active = level;
        s.attempts = level > 0 ? 10 : 0;
        s.responses = 20;
        s.responseMs = load::LatencySummary{20, 1, 5, 5, 8, 10, 12, 15};
        s.echoMs = 1;
        s.echoP95Ms = 2;
        s.echoSent = 10;
        s.backgroundRxMbps = 100;
        s.stage = stage;
        return s;
    }
    Run& calibrate(int seconds = 10, double echoLoss = 0) {
        for (int i = 0; i < seconds; ++i, t += 1) {
            auto s = sample(0, LoadStage::filling);
            s.echoSent = 100;
            s.echoLost = static_cast<std::int64_t>(echoLoss);
            r.samples.push_back(s);
        }
        return *this;
    }
    Run& step(std::int64_t level, int seconds, const std::function<void(LoadSample&)>& change = {}) {
        for (int i = 0; i < seconds; ++i, t += 1) {
            auto s = sample(level, LoadStage::load);
            if (change) change(s);
            r.samples.push_back(s);
        }
        return *this;
    }
    // The record's totals from its samples, as the model sums them.
    LoadRunSummary done() {
        for (const auto& s : r.samples) {
            r.attempts += static_cast<std::uint64_t>(s.attempts);
            r.peakActive = std::max(r.peakActive, s.active);
            r.peakLevel = std::max(r.peakLevel, s.level);
            r.failures.refused += s.failures.refused;
            r.failures.connectTimeout += s.failures.connectTimeout;
            r.failures.reset += s.failures.reset;
        }
        r.accepted = r.attempts;
        r.typicalEchoP95Ms = 2;
        return r;
    }
};

bool hasTitle(const LoadAnalysis& a, Kind kind, const std::string& start) {
    return std::any_of(a.findings.begin(), a.findings.end(),
                       [&](const auto& f) { return f.kind == kind && f.title.rfind(start, 0) == 0; });
}

const LoadAnalysis::Finding* finding(const LoadAnalysis& a, const std::string& start) {
    for (const auto& f : a.findings)
        if (f.title.rfind(start, 0) == 0) return &f;
    return nullptr;
}

auto refusing(double share) {
    return [share](LoadSample& s) {
        s.attempts = 100;
        s.failures.refused = static_cast<std::uint64_t>(share * 100);
        s.active = s.level * 2 / 3;
    };
}

// A concurrent step that reached its level after `attempts` openings, `failures` of them failed.
LoadLevelStats reachedStep(std::int64_t level, double attempts, std::int64_t failures) {
    LoadLevelStats s;
    s.level = level;
    s.attempts = attempts;
    s.openingFailures = failures;
    s.reached = true;
    s.maxActive = level;
    return s;
}

// An older record of a concurrent run to 2,000: no stages and no path, only
// the ramp's own breaking point; `active` connections reached, all accepted.
LoadRunSummary olderRecord(std::int64_t active, LoadBreakingPoint breakingPoint) {
    LoadRunSummary r;
    r.settings = LoadSettings::normal(2000);
    r.settings.mode = LoadModeChoice::concurrent;
    r.peakLevel = 2000;
    r.peakActive = active;
    r.attempts = static_cast<std::uint64_t>(active);
    r.accepted = static_cast<std::uint64_t>(active);
    r.breakingPoint = std::move(breakingPoint);
    return r;
}

// One shape per row: what the record holds, and what the analysis must say of it.
struct Shape {
    std::string name;
    std::function<LoadRunSummary()> make;
    std::function<void(const LoadRunSummary&, const LoadAnalysis&)> check;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> rows{
        {"stopped during calibration",
         [] {
             Run run;
             run.r.peakDownloadMbps = 900;
             run.r.peakUploadMbps = 800;
             run.calibrate(4);
             auto r = run.done();
             r.peakLevel = 1000;  // the ramp's first step, never opened
             return r;
         },
         [](const LoadRunSummary& r, const LoadAnalysis& a) {
             EXPECT_FALSE(a.graded);
             ASSERT_EQ(a.findings.size(), 1u);
             EXPECT_EQ(a.findings[0].title, "Interrompido durante a calibração");
             EXPECT_EQ(a.findings[0].kind, Kind::info);
             EXPECT_TRUE(a.tipTriggers.empty());
             EXPECT_FALSE(a.breakingPoint);
             EXPECT_FALSE(a.stressContext);
             EXPECT_EQ(a.rupture, LoadAnalysis::Rupture::notJudged);
             EXPECT_FALSE(a.sustained);
             EXPECT_FALSE(a.loadLossPercent);
             EXPECT_EQ(a.ran, (LoadAnalysis::Ran{true, true, true, false})) << "stopped while filling";
             EXPECT_EQ(LoadNarrative::headline(r, a),
                       "O Bombardeio foi interrompido durante a calibração, antes de abrir as conexões (parado por "
                       "você).");
         }},
        {"stopped while measuring the upload, a fill asked for",
         [] {
             Run run;
             run.r.peakDownloadMbps = 80100;
             run.r.backgroundTargetRxMbps.reset();
             auto s = run.sample(0, LoadStage::peakDownload);
             s.rxMbps = 80100;
             run.r.samples = {s, s, s};
             s.stage = LoadStage::peakUpload;
             s.rxMbps = 0;
             run.r.samples.push_back(s);
             auto r = run.done();
             r.peakLevel = 1000;
             return r;
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             EXPECT_FALSE(a.graded);
             EXPECT_EQ(a.ran, (LoadAnalysis::Ran{true, false, false, false}));
             for (const auto& f : a.findings) EXPECT_EQ(f.title.find("Rede no limite"), std::string::npos);
         }},
        {"probe-side drops of planned closes with no local failure",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(2000, 10);
             auto r = run.done();
             ProbeLoadResult probe;
             probe.accepted = r.accepted;
             probe.dropped = 57;
             r.probeResult = probe;
             return r;
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             EXPECT_TRUE(a.graded);
             EXPECT_TRUE(hasTitle(a, Kind::positive, "Nenhuma conexão caiu durante o teste"));
             EXPECT_NE(a.verdict, "Houve falhas nas próprias conexões (veja os pontos de atenção).");
             for (const auto& f : a.findings) EXPECT_EQ(f.detail.value_or("").find("Maioria:"), std::string::npos);
             EXPECT_EQ(a.components[0].score, 100);
         }},
        {"breach the ramp stopped on",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(2000, 10).step(3000, 3, refusing(0.68));
             run.r.settings.stopAction = LoadStopAction::stop;
             run.r.breakingPoint = LoadBreakingPoint{22, 3000, "falhas ao abrir 68,0%"};
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             ASSERT_TRUE(a.breakingPoint);
             EXPECT_EQ(a.breakingPoint->level, 3000);
             EXPECT_EQ(a.rupture, LoadAnalysis::Rupture::confirmed);
             EXPECT_TRUE(hasTitle(a, Kind::negative, "Ponto de ruptura em 3.000 conexões"));
             EXPECT_FALSE(hasTitle(a, Kind::attention, "Piora não confirmada"));
             EXPECT_TRUE(a.tipTriggers.contains(LoadTipTrigger::connectTimeouts));
             EXPECT_FALSE(a.tips().empty());
             const auto* f = finding(a, "Ponto de ruptura em 3.000");
             ASSERT_TRUE(f);
             EXPECT_EQ(f->recommendation, "Confirmado pela própria rampa, que parou o Bombardeio nesse ponto.");
         }},
        {"breach the ramp went back on and held",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(2000, 10).step(3000, 3, refusing(0.68)).step(2000, 15);
             run.r.settings.stopAction = LoadStopAction::hold;
             run.r.breakingPoint = LoadBreakingPoint{22, 3000, "falhas ao abrir 68,0%"};
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             ASSERT_TRUE(a.breakingPoint);
             EXPECT_EQ(a.breakingPoint->level, 3000);
             EXPECT_FALSE(hasTitle(a, Kind::attention, "Piora não confirmada"));
             EXPECT_FALSE(hasTitle(a, Kind::info, "Oscilação"));
             const auto* f = finding(a, "Ponto de ruptura em 3.000");
             ASSERT_TRUE(f);
             EXPECT_EQ(f->recommendation, "Confirmado pela própria rampa, que voltou a um nível menor nesse ponto.");
         }},
        {"stopped one second into a step",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(2000, 10).step(3000, 1);
             return run.done();
         },
         [](const LoadRunSummary& r, const LoadAnalysis& a) {
             ASSERT_TRUE(a.path);
             EXPECT_EQ(a.path->clearUpTo, 2000);
             EXPECT_EQ(LoadNarrative::headline(r, a).find("3.000"), std::string::npos);
         }},
        {"fall the ramp went back from, with no breach on record",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(2000, 10).step(3000, 3, refusing(0.68)).step(2000, 15);
             run.r.settings.stopAction = LoadStopAction::mark;
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             const auto* f = finding(a, "Piora não confirmada em 3.000");
             ASSERT_TRUE(f);
             EXPECT_EQ(f->detail.value_or("").rfind("A rampa voltou a um nível menor", 0), 0u);
         }},
        {"a later CPU-limited step with the same failure",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(2000, 5, refusing(0.3)).step(3000, 10, [](LoadSample& s) {
                 refusing(0.3)(s);
                 s.macCPU = 97;
             });
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             ASSERT_TRUE(a.path);
             ASSERT_TRUE(a.path->rupture);
             EXPECT_EQ(a.path->rupture->stats.level, 2000);
             EXPECT_FALSE(hasTitle(a, Kind::info, "Oscilação"));
         }},
        {"a step whose connections were still opening",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(2000, 10).step(3500, 10, [](LoadSample& s) {
                 s.active = 3478;
                 s.opening = 22;
             });
             return run.done();
         },
         [](const LoadRunSummary& r, const LoadAnalysis& a) {
             ASSERT_TRUE(a.path);
             EXPECT_EQ(a.path->clearUpTo, 2000);
             EXPECT_EQ(LoadNarrative::headline(r, a).find("3.500"), std::string::npos);
         }},
        {"loss that was there at idle",
         [] {
             Run run;
             run.calibrate(10, 3).step(1000, 10, [](LoadSample& s) {
                 s.echoSent = 100;
                 s.echoLost = 3;
             });
             run.r.idleEchoLossPercent = 3;
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             // Not "No limite, …": the limit did not cause it.
             const auto* f = finding(a, "Perda de 3,0% nos pacotes de teste, já sem carga");
             ASSERT_TRUE(f);
             EXPECT_EQ(f->kind, Kind::negative);
             EXPECT_EQ(f->detail.value_or("").find("vem da saturação"), std::string::npos);
             EXPECT_NE(f->detail.value_or("").find("Sem carga, com a rede livre, já era 3,0%"), std::string::npos);
             EXPECT_EQ(f->recommendation.value_or("").find("quando a rede enche"), std::string::npos);
             EXPECT_FALSE(hasTitle(a, Kind::negative, "No limite, perda"));
         }},
        {"3 % loss at all times, 2 % of it seen at idle",
         [] {
             Run run;
             run.calibrate(10, 3).step(1000, 10, [](LoadSample& s) {
                 s.echoSent = 100;
                 s.echoLost = s.t == 10 ? 5 : 3;  // 3,2 % under load
             });
             run.r.idleEchoLossPercent = 2;
             return run.done();
         },
         [](const LoadRunSummary& r, const LoadAnalysis& a) {
             EXPECT_NE(a.verdict.find("merecem correção"), std::string::npos) << a.verdict;
             EXPECT_EQ(a.verdict.find("efeitos da rede levada ao limite"), std::string::npos);
             ASSERT_TRUE(a.stressContext);
             EXPECT_NE(a.stressContext->find("menos a perda de pacotes, que já aparecia sem carga"), std::string::npos);
             // One loss under load, one value wherever it is named.
             ASSERT_TRUE(a.loadLossPercent);
             EXPECT_NEAR(*a.loadLossPercent, 3.2, 1e-9);
             EXPECT_TRUE(hasTitle(a, Kind::negative, "Perda de 3,2% nos pacotes de teste, já sem carga"));
             const auto loss = std::find_if(a.components.begin(), a.components.end(),
                                            [](const auto& c) { return c.name == "Perda de pacotes"; });
             ASSERT_NE(loss, a.components.end());
             EXPECT_EQ(loss->detail, "eco UDP durante a carga: 3,2%");
             for (const auto& f : a.findings) EXPECT_EQ(f.title.find("3,0%"), std::string::npos) << f.title;
             // The score weighs the loss under load at 15 %, whatever its source.
             EXPECT_LT(loss->score, 80);
             (void)r;
         }},
        {"loss before the connections that the fill's echoes show, few of them lost at idle",
         [] {
             Run run;
             // 1 of 150 idle echoes, 14 of 506 while filling, 52 of 2.000 under load.
             run.r.idleEchoLossPercent = 0.66;
             run.calibrate(10);
             for (std::size_t i = 0; i < 10; ++i) {
                 run.r.samples[i].echoSent = i == 0 ? 56 : 50;
                 run.r.samples[i].echoLost = i < 4 ? 2 : 1;
             }
             run.step(1000, 20, [](LoadSample& s) {
                 s.echoSent = 100;
                 s.echoLost = s.t < 22 ? 3 : 2;
             });
             return run.done();
         },
         [](const LoadRunSummary& r, const LoadAnalysis& a) {
             std::int64_t sent = 0, lost = 0;
             for (const auto& s : r.samples)
                 if (s.stage == LoadStage::filling) {
                     sent += s.echoSent;
                     lost += s.echoLost;
                 }
             ASSERT_EQ(sent, 506);
             ASSERT_EQ(lost, 14);
             ASSERT_TRUE(a.loadLossPercent);
             EXPECT_NEAR(*a.loadLossPercent, 2.6, 1e-9);
             const auto* f = finding(a, "Perda de 2,6% nos pacotes de teste, já sem carga");
             ASSERT_TRUE(f);
             // Beside the tile "Perda sem carga 0,66%", the loss that decided is named: the fill's.
             EXPECT_EQ(f->detail,
                       "Eco UDP do Probe. Com a rede cheia, antes das conexões, já era 2,8%, sem diferença "
                       "significativa dos poucos ecos sem carga (0,66%): vem do caminho, não da saturação nem das "
                       "conexões.");
             ASSERT_FALSE(a.normalUse.empty());
             EXPECT_TRUE(std::any_of(a.normalUse.begin(), a.normalUse.end(), [](const auto& item) {
                 return item.label == "Perda sem carga" && item.value == "0,66%";
             }));
         }},
        {"a little loss at idle, the same under load",
         [] {
             Run run;
             run.calibrate(10, 1).step(1000, 10, [](LoadSample& s) {
                 s.rxMbps = 100;  // the fill held: nothing else to correct
                 s.echoSent = 100;
                 s.echoLost = 1;
             });
             run.r.idleEchoLossPercent = 1;
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             const auto* f = finding(a, "Perda de 1,0% nos pacotes de teste durante a carga");
             ASSERT_TRUE(f);
             EXPECT_EQ(f->kind, Kind::attention);
             EXPECT_NE(f->detail.value_or("").find("Sem carga, com a rede livre, já era 1,0%"), std::string::npos);
             EXPECT_EQ(a.verdict,
                       "As conexões aguentaram bem, mas a rede já perde pacotes sem carga: isso aparece também no uso "
                       "do dia a dia (veja a análise).");
         }},
        {"a ramp that asked for more than it opened",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(2000, 10).step(6000, 10, [](LoadSample& s) { s.active = 3483; });
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             ASSERT_TRUE(a.stressContext);
             EXPECT_NE(a.stressContext->find("3.483 conexões ao mesmo tempo"), std::string::npos) << *a.stressContext;
             EXPECT_EQ(a.stressContext->find("6.000"), std::string::npos);
         }},
        {"within 2 % of its target: reached, and the count is the one that opened",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(3000, 10, [](LoadSample& s) { s.active = 2990; });
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             EXPECT_TRUE(hasTitle(a, Kind::positive, "2.990 das 3.000 conexões foram abertas e mantidas"));
             EXPECT_FALSE(hasTitle(a, Kind::positive, "As 3.000"));
         }},
        {"churn held to the path's clear level, its busiest second above it",
         [] {
             Run run;
             run.r.settings.mode = LoadModeChoice::churn;
             run.calibrate()
                 .step(100, 10, [](LoadSample& s) { s.attempts = s.accepted = 100; })
                 .step(200, 10, [](LoadSample& s) { s.attempts = s.accepted = 200; })
                 .step(300, 10, [](LoadSample& s) {
                     s.attempts = s.accepted = 290;
                     s.failures.reset = 60;
                 });
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             ASSERT_TRUE(a.path);
             ASSERT_EQ(a.path->clearUpTo, 200);
             EXPECT_EQ(a.sustained, 200);
             EXPECT_TRUE(hasTitle(a, Kind::positive, "Sustentou 200 conexões novas por segundo"));
             EXPECT_FALSE(hasTitle(a, Kind::positive, "Sustentou 290"));
         }},
        {"more time-outs than attempts in the window",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(2000, 10, [](LoadSample& s) {
                 s.attempts = 456;
                 s.failures.refused = 456;
                 if (s.t == 29) s.failures.refused = 458;
                 s.active = 100;
             });
             auto r = run.done();
             r.attempts = 4560;
             r.failures.refused = 4562;
             return r;
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             EXPECT_EQ(a.components[0].detail, "1.000 de 2.000; falhas ao abrir 100,0%; quedas 0%");
             ASSERT_TRUE(a.path);
             const auto* c = a.path->levels.back().item(LoadPath::Metric::connections);
             ASSERT_TRUE(c);
             EXPECT_EQ(c->value, "4.560 (100,0%) · chegou a 100");
         }},
        {"most openings failed: a share, not one in every one",
         [] {
             Run run;
             run.calibrate().step(1000, 10).step(2000, 10, [](LoadSample& s) {
                 s.attempts = 203;
                 s.failures.refused = s.t == 20 ? 159 : 155;
                 s.active = 100;
             });
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             ASSERT_TRUE(a.path);
             const auto* c = a.path->levels.back().item(LoadPath::Metric::connections);
             ASSERT_TRUE(c && c->effect);
             EXPECT_EQ(*c->effect, "não chegou a 2.000, no máximo 100");
             const auto share =
                 LoadPath::connections(reachedStep(2000, 2032, 1559), a.path->reference(), LoadModeChoice::concurrent);
             EXPECT_EQ(share.effect, "1.559 de 2.032 conexões novas falharam, 76,7%");
             const auto clamped =
                 LoadPath::connections(reachedStep(5000, 4560, 4562), a.path->reference(), LoadModeChoice::concurrent);
             EXPECT_EQ(clamped.effect, "4.560 de 4.560 conexões novas falharam, 100,0%");
             EXPECT_EQ(clamped.value, "4.560 (100,0%)");
         }},
        {"a breaking point on a run that otherwise scores at the top",
         [] {
             return olderRecord(2000, {30, 1500, "tempo de resposta 3× a referência"});
         },
         [](const LoadRunSummary& r, const LoadAnalysis& a) {
             ASSERT_FALSE(a.path);
             ASSERT_TRUE(a.breakingPoint);
             EXPECT_EQ(a.components[0].score, 100);
             EXPECT_EQ(a.score, 89);
             EXPECT_EQ(a.grade, LoadAnalysis::Grade::good);
             EXPECT_NE(a.verdict, "A rede aguentou as conexões e a carga sem problemas relevantes.");
             // Without the breaking point the same run keeps its full score.
             auto unbroken = r;
             unbroken.breakingPoint.reset();
             const auto b = LoadAnalysis::analyze(unbroken);
             EXPECT_EQ(b.score, 100);
             EXPECT_EQ(b.grade, LoadAnalysis::Grade::excellent);
         }},
        {"a breaking point on a lower score keeps that score",
         // 88 % of the target: "Conexões" 80.
         [] {
             return olderRecord(1760, {30, 1800, "falhas ao abrir 2,0%"});
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             EXPECT_EQ(a.score, 80);
             EXPECT_EQ(a.grade, LoadAnalysis::Grade::good);
         }},
        {"a breaking point dropped as the filled network's echo loss does not cap",
         [] {
             auto r = olderRecord(2000, {30, 1000, "perda do eco UDP 3,0%"});
             r.backgroundPercent = 80;
             r.backgroundTargetRxMbps = 100;
             r.referenceLatencyMs = 2;
             return r;
         },
         [](const LoadRunSummary& r, const LoadAnalysis& a) {
             EXPECT_FALSE(a.breakingPoint);
             EXPECT_EQ(a.score, 100);
             EXPECT_EQ(a.grade, LoadAnalysis::Grade::excellent);
             // Marked only: no rupture. Had the ramp stopped on it, an unconfirmed one.
             EXPECT_EQ(a.rupture, LoadAnalysis::Rupture::none);
             auto stopped = r;
             stopped.settings.stopAction = LoadStopAction::stop;
             EXPECT_EQ(LoadAnalysis::analyze(stopped).rupture, LoadAnalysis::Rupture::unconfirmed);
         }},
        {"stopped within the first second of load: no claim that nothing dropped",
         [] {
             Run run;
             run.calibrate().step(1000, 1);
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             EXPECT_TRUE(a.graded);
             EXPECT_FALSE(hasTitle(a, Kind::positive, "Nenhuma conexão caiu"));
             for (const auto& f : a.findings) EXPECT_EQ(f.detail.value_or("").find("0,0 s"), std::string::npos);
         }},
        {"a churn run of one sample says nothing of drops it did not hold",
         [] {
             Run run;
             run.r.settings.mode = LoadModeChoice::churn;
             run.calibrate().step(500, 1, [](LoadSample& s) { s.attempts = s.accepted = 480; });
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             EXPECT_FALSE(hasTitle(a, Kind::positive, "Nenhuma conexão caiu"));
             for (const auto& f : a.findings) EXPECT_EQ(f.detail.value_or("").find("0,0 s"), std::string::npos);
         }},
        {"load held for ten seconds without a drop says so",
         [] {
             Run run;
             run.calibrate().step(1000, 11);
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             const auto* f = finding(a, "Nenhuma conexão caiu durante o teste");
             ASSERT_TRUE(f);
             EXPECT_EQ(f->kind, Kind::positive);
             EXPECT_EQ(f->detail, "Durante 10 s de carga.");
         }},
        {"a churn run where a fifth of its connections dropped is not told it lost only a few",
         [] {
             Run run;
             run.r.settings.mode = LoadModeChoice::churn;
             run.calibrate().step(500, 10, [](LoadSample& s) {
                 s.attempts = s.accepted = 500;
                 s.failures.reset = 100;
             });
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             EXPECT_FALSE(hasTitle(a, Kind::positive, "Só "));
             EXPECT_TRUE(hasTitle(a, Kind::negative, "1.000 conexões caíram durante o teste (20,0%)"));
             EXPECT_LT(a.score, 90);
         }},
        {"stopped during the fill, its control group open",
         [] {
             Run run;
             run.r.peakDownloadMbps = 900;
             run.r.peakUploadMbps = 800;
             run.calibrate(4);
             // The control group: 100 connections opened in the fill's first second.
             for (auto& s : run.r.samples) s.active = 100;
             run.r.samples.front().attempts = run.r.samples.front().accepted = 100;
             auto r = run.done();
             r.peakLevel = 1000;
             return r;
         },
         [](const LoadRunSummary& r, const LoadAnalysis& a) {
             ASSERT_EQ(r.peakActive, 100);
             ASSERT_EQ(r.attempts, 100u);
             EXPECT_FALSE(a.graded);
             ASSERT_EQ(a.findings.size(), 1u);
             EXPECT_EQ(a.findings[0].title, "Interrompido durante a calibração");
             EXPECT_EQ(a.verdict,
                       "Sem nota: nenhuma conexão de carga chegou a ser aberta, então não há o que avaliar.");
             EXPECT_EQ(a.ran, (LoadAnalysis::Ran{true, true, true, false}));
             EXPECT_TRUE(a.components.empty());
             EXPECT_TRUE(a.tipTriggers.empty());
             EXPECT_FALSE(a.stressContext);
             EXPECT_EQ(a.rupture, LoadAnalysis::Rupture::notJudged);
             EXPECT_TRUE(LoadAnalysis::countsControlGroup(r));
             EXPECT_EQ(LoadNarrative::headline(r, a),
                       "O Bombardeio foi interrompido durante a calibração, antes de abrir as conexões (parado por "
                       "você).");
         }},
        {"churn whose attempts ran past what the wire let open",
         [] {
             Run run;
             run.r.settings = LoadSettings::normal(1000);
             run.r.settings.mode = LoadModeChoice::churn;
             run.calibrate()
                 .step(500, 10, [](LoadSample& s) { s.attempts = s.accepted = 500; })
                 .step(1000, 10, [](LoadSample& s) {
                     s.attempts = s.t == 25 ? 1002 : 1000;
                     s.accepted = s.t == 27 ? 547 : 540;
                     s.failures.refused = static_cast<std::uint64_t>(s.attempts - s.accepted);
                 });
             return run.done();
         },
         [](const LoadRunSummary& r, const LoadAnalysis& a) {
             EXPECT_EQ(r.peakRate(), 547);
             ASSERT_TRUE(a.stressContext);
             EXPECT_NE(a.stressContext->find("547 conexões novas por segundo"), std::string::npos) << *a.stressContext;
             EXPECT_EQ(a.components[0].detail.rfind("547/s de 1.000/s", 0), 0u) << a.components[0].detail;
             for (const auto& f : a.findings) {
                 EXPECT_EQ(f.title.find("1.002"), std::string::npos) << f.title;
                 EXPECT_EQ(f.detail.value_or("").find("1.002"), std::string::npos) << *f.detail;
             }
             EXPECT_EQ(a.verdict, "Houve falhas nas próprias conexões (veja os pontos de atenção).");
         }},
        {"a fill beside the load, whose own bytes count in the sample's whole rate",
         [] {
             Run run;
             run.r.backgroundTargetRxMbps = 22.9;
             run.r.peakDownloadMbps = 28.6;
             run.calibrate().step(1000, 10, [](LoadSample& s) {
                 s.backgroundRxMbps = 14.1;
                 s.rxMbps = 24.2;  // the fill and the load connections together
             });
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) {
             ASSERT_FALSE(a.rates.empty());
             ASSERT_EQ(a.rates[0].requestedMbps, 22.9);
             EXPECT_DOUBLE_EQ(a.rates[0].sustainedMbps, 24.2);
             EXPECT_DOUBLE_EQ(a.rates[0].meanMbps, 24.2);
             EXPECT_TRUE(hasTitle(a, Kind::positive, "Download sustentou 24,2 Mbps durante as conexões"));
             EXPECT_FALSE(hasTitle(a, Kind::negative, "No limite, o download caiu"));
         }},
        {"a few drops in under a second of load earn no praise",
         [] {
             Run run;
             run.calibrate().step(100000, 1, [](LoadSample& s) { s.failures.reset = 1; });
             return run.done();
         },
         [](const LoadRunSummary&, const LoadAnalysis& a) { EXPECT_FALSE(hasTitle(a, Kind::positive, "Só ")); }},
    };
    return rows;
}

// How deep the brackets of a text go.
int bracketDepth(const std::string& text) {
    int depth = 0, deepest = 0;
    for (char c : text) {
        if (c == '(') deepest = std::max(deepest, ++depth);
        if (c == ')') --depth;
    }
    return deepest;
}

TEST(LoadAnalysisRunShapes, EachShapeReadsAsWhatHappened) {
    for (const auto& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const auto run = shape.make();
        const auto analysis = LoadAnalysis::analyze(run);
        shape.check(run, analysis);
        // No text of any shape puts brackets inside brackets.
        std::vector<std::string> texts{analysis.verdict, LoadNarrative::headline(run, analysis),
                                       analysis.stressContext.value_or("")};
        for (const auto& f : analysis.findings) {
            texts.push_back(f.title);
            texts.push_back(f.detail.value_or(""));
            texts.push_back(f.recommendation.value_or(""));
        }
        if (analysis.path) {
            for (const auto& sentence : analysis.path->narrative()) texts.push_back(sentence);
            for (const auto& level : analysis.path->levels) texts.push_back(level.description());
        }
        for (const auto& text : texts) EXPECT_LE(bracketDepth(text), 1) << text;
    }
}

}  // namespace
}  // namespace kestrava
