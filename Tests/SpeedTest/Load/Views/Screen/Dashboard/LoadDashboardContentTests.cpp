#include <gtest/gtest.h>

#include <vector>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "SpeedTest/Load/LoadRun/Summary/RunRecords.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadDashboardContent.hpp"

namespace kestrava {
namespace {

using C = LoadDashboardContent;

std::vector<LoadSample> samplesUpTo(int last) {
    std::vector<LoadSample> out(static_cast<std::size_t>(last) + 1);
    for (std::size_t i = 0; i < out.size(); ++i) out[i].t = static_cast<double>(i);
    return out;
}

TEST(LoadDashboardContent, TheSlotsFollowStateSummaryAndLiveSamples) {
    const auto live = samplesUpTo(3);
    LoadRunSummary empty;
    LoadRunSummary full;
    full.samples = samplesUpTo(9);
    struct Case {
        const char* what;
        bool idle;
        const LoadRunSummary* summary;
        bool liveSamples;
        C::Top top;
        bool run;
    };
    for (const Case& c :
         std::vector<Case>{{"before any run", true, nullptr, false, C::Top::nothing, false},
                           {"a summary without samples", true, &empty, false, C::Top::summary, false},
                           {"a summary with samples", true, &full, false, C::Top::summary, true},
                           {"samples left without a record", true, nullptr, true, C::Top::live, true},
                           {"a run just started", false, nullptr, false, C::Top::live, true},
                           {"a new run over an old summary", false, &full, false, C::Top::live, true}}) {
        LoadDashboardInputs in;
        in.idle = c.idle;
        in.summary = c.summary;
        if (c.liveSamples) in.liveSamples = live;
        EXPECT_EQ(C::top(in), c.top) << c.what;
        EXPECT_EQ(C::showsRun(in), c.run) << c.what;
        // Live pieces get live data, the rest the record's.
        const bool showsLive = !c.idle || c.summary == nullptr;
        EXPECT_EQ(C::showsLive(in), showsLive) << c.what;
        EXPECT_EQ(C::samples(in).data(), showsLive ? in.liveSamples.data() : c.summary->samples.data()) << c.what;
    }
}

TEST(LoadDashboardContent, LiveAndStoredRunsFeedTheCardsFromTheirOwnSource) {
    std::vector<LoadEvent> liveEvents{{1, LoadEvent::Kind::info, "Conectado"}};
    LoadRunSummary run;
    run.samples = samplesUpTo(2);
    run.events = {{1, LoadEvent::Kind::step, "Subindo"}, {2, LoadEvent::Kind::info, "Fim"}};
    run.failures.reset = 7;
    run.probeResult = ProbeLoadResult{.peakActive = 40};
    run.peakDownloadMbps = 90;
    run.settings.mode = LoadModeChoice::churn;

    LoadDashboardInputs in;
    in.liveEvents = liveEvents;
    in.liveFailures.refused = 3;
    in.liveActive = 55;
    in.probeCounters = ProbeLoadCounters{.active = 50};
    in.peakDownloadMbps = 400;
    in.peakUploadMbps = 40;
    in.summary = &run;
    in.idle = false;
    auto side = C::probeSide(in);
    EXPECT_EQ(side.counters, in.probeCounters);
    EXPECT_FALSE(side.result) << "a live run has no final result";
    EXPECT_EQ(side.localActive, 55);
    EXPECT_EQ(C::failures(in).total(), 3U);
    EXPECT_EQ(C::events(in).size(), 1U);
    EXPECT_EQ(C::peakDown(in), 400);
    EXPECT_EQ(C::settings(in).mode, LoadModeChoice::concurrent);

    in.idle = true;
    side = C::probeSide(in);
    EXPECT_FALSE(side.counters) << "a finished run has no live counters";
    EXPECT_FALSE(side.localActive);
    EXPECT_EQ(side.result, run.probeResult);
    EXPECT_EQ(C::failures(in).total(), 7U);
    EXPECT_EQ(C::events(in).size(), 2U);
    EXPECT_EQ(C::peakDown(in), 90);
    EXPECT_FALSE(C::peakUp(in)) << "the record's peaks, absent ones too";
    EXPECT_EQ(C::settings(in).mode, LoadModeChoice::churn);
    EXPECT_EQ(C::connectionsTitle(C::settings(in).mode), "Conexões por segundo");
}

TEST(LoadDashboardContent, TheLatencyLimitLineIsTheReferencePlusTheStopLimit) {
    LoadDashboardInputs in;
    in.idle = false;
    in.displaySettings.stopOnLatency = false;
    in.displaySettings.latencyMs = 50;
    in.referenceLatencyMs = 12.5;
    EXPECT_FALSE(C::latencyThreshold(in));
    in.displaySettings.stopOnLatency = true;
    EXPECT_EQ(C::latencyThreshold(in), 62.5);
    in.referenceLatencyMs.reset();
    EXPECT_EQ(C::latencyThreshold(in), 50);

    // A stored run: its own settings and reference, not the live ones.
    LoadRunSummary run;
    run.settings.stopOnLatency = true;
    run.settings.latencyMs = 100;
    run.referenceLatencyMs = 8;
    in.summary = &run;
    in.idle = true;
    EXPECT_EQ(C::latencyThreshold(in), 108);
    run.settings.stopOnLatency = false;
    EXPECT_FALSE(C::latencyThreshold(in));
}

TEST(LoadDashboardContent, MarksAreStableAndBreachEventsOrTheStoredLoadPath) {
    using K = LoadEvent::Kind;
    std::vector<LoadEvent> events{{1, K::info, "a"},    {2, K::step, "b"},   {3, K::stable, "c"},
                                  {4, K::warning, "d"}, {5, K::breach, "e"}, {6, K::stable, "f"}};
    LoadDashboardInputs in;
    in.idle = false;
    in.liveEvents = events;
    auto texts = [](const std::vector<LoadEvent>& marks) {
        std::vector<std::string> out;
        for (const auto& m : marks) out.push_back(m.text);
        return out;
    };
    EXPECT_EQ(texts(C::marks(in)), (std::vector<std::string>{"c", "e", "f"}));

    // A record with no load path (no samples to build one from): its own events.
    LoadRunSummary bare;
    bare.events = events;
    ASSERT_FALSE(bare.loadPath());
    in.summary = &bare;
    in.idle = true;
    EXPECT_EQ(texts(C::marks(in)), (std::vector<std::string>{"c", "e", "f"}));

    // A record with a load path: the path's marks, whatever its events say.
    LoadRunSummary stepped = testing::fullRun();
    const auto path = stepped.loadPath();
    ASSERT_TRUE(path);
    ASSERT_FALSE(path->marks().empty());
    stepped.events = events;
    in.summary = &stepped;
    EXPECT_EQ(texts(C::marks(in)), texts(path->marks()));
}

TEST(LoadDashboardContent, LegendsNameOnlyTheSeriesInView) {
    auto names = [](const std::vector<C::LegendItem>& legend) {
        std::vector<std::string> out;
        for (const auto& l : legend) out.push_back(l.name);
        return out;
    };
    std::vector<LoadSample> samples = samplesUpTo(3);
    EXPECT_EQ(names(C::latencyLegend(samples)), (std::vector<std::string>{"rede (eco UDP)", "p95 do eco"}));
    EXPECT_EQ(C::latencyLegend(samples)[1].opacity, 0.45);
    samples[2].connectMs = load::LatencySummary{.p95Ms = 3};
    EXPECT_EQ(names(C::latencyLegend(samples)),
              (std::vector<std::string>{"rede (eco UDP)", "p95 do eco", "conectar (p95)"}));
    // The connect summary leaves the window: so does its legend entry.
    EXPECT_EQ(names(C::latencyLegend(std::span(samples).subspan(3))),
              (std::vector<std::string>{"rede (eco UDP)", "p95 do eco"}));
    samples[3].responseMs = load::LatencySummary{.p95Ms = 9};
    EXPECT_EQ(names(C::latencyLegend(samples)),
              (std::vector<std::string>{"rede (eco UDP)", "p95 do eco", "resposta (p95)", "conectar (p95)"}));

    EXPECT_EQ(names(C::connectionsLegend(LoadModeChoice::concurrent)),
              (std::vector<std::string>{"abertas (computador)", "alvo", "no Probe"}));
    EXPECT_EQ(names(C::connectionsLegend(LoadModeChoice::churn)),
              (std::vector<std::string>{"abertas por segundo", "alvo"}));
    EXPECT_FALSE(C::connectionsLegend(LoadModeChoice::churn)[1].color) << "the target is drawn in the secondary colour";
    EXPECT_EQ(C::connectionsTitle(LoadModeChoice::concurrent), "Conexões");
    EXPECT_EQ(names(C::throughputLegend()), (std::vector<std::string>{"recebido", "enviado"}));
    EXPECT_EQ(C::throughputLegend()[0].color, DS::Metric::download);
    EXPECT_EQ(names(C::failuresLegend()), (std::vector<std::string>{"ao abrir", "conexões que caíram"}));
}

}  // namespace
}  // namespace kestrava
