#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadFigureTiles.hpp"

namespace kestrava {
namespace {

LoadSample sample(std::int64_t active, double attempts, std::uint64_t failures) {
    LoadSample s;
    s.active = active;
    s.attempts = attempts;
    s.failures.reset = failures;
    return s;
}

// The text with its blanks made no-break ones.
std::string together(std::string text) {
    std::string out;
    for (char c : text) out += c == ' ' ? std::string("\u00a0") : std::string(1, c);
    return out;
}

TEST(LoadFigureTiles, WithoutSamplesEveryTileHasItsEmptyForm) {
    const LoadFigureInputs in;
    const auto tiles = LoadFigureTiles::tiles(in);
    ASSERT_EQ(tiles.size(), 7U);
    EXPECT_EQ(tiles[0].title, "Conexões abertas");
    EXPECT_EQ(tiles[0].value, "0");
    EXPECT_EQ(tiles[0].footnote, "alvo 0");
    EXPECT_EQ(tiles[1].value, "0%");
    EXPECT_EQ(tiles[1].unit, "") << "the percentage is written with its number, as elsewhere";
    EXPECT_EQ(tiles[1].footnote, "0 neste segundo · 0 no total");
    EXPECT_FALSE(tiles[1].quality);
    EXPECT_EQ(tiles[2].value, "—");
    EXPECT_FALSE(tiles[2].quality);
    EXPECT_EQ(tiles[2].footnote, "eco UDP do Probe");
    EXPECT_EQ(tiles[3].title, "Tempo para conectar");
    EXPECT_EQ(tiles[3].value, "—");
    // A missing figure shows no unit.
    for (const auto& t : tiles)
        if (t.value == "—") EXPECT_EQ(t.unit, "") << t.title;
    EXPECT_EQ(tiles[4].unit, "Mbps");
    EXPECT_EQ(tiles[3].footnote, "aparece ao abrir conexões");
    EXPECT_EQ(tiles[4].value, "0");
    EXPECT_EQ(tiles[4].footnote, together("↓ " + Fmt::speed(0.0)) + " · " + together("↑ " + Fmt::speed(0.0)));
    EXPECT_EQ(tiles[5].value, "—");
    EXPECT_EQ(tiles[5].footnote, "aguardando o Probe");
    EXPECT_EQ(tiles[6].title, "CPU deste computador");
    EXPECT_EQ(tiles[6].value, "—");
    EXPECT_EQ(tiles[6].footnote, "se passar de 85%, o gargalo pode ser o computador");
}

TEST(LoadFigureTiles, FailureRateUsesTheLastFiveSamplesAndTheLargerDivisor) {
    std::vector<LoadSample> three{sample(100, 0, 0), sample(100, 0, 1), sample(100, 0, 0)};
    EXPECT_EQ(LoadFigureTiles::failureRate(three), 1.0);
    LoadFigureInputs in;
    in.samples = three;
    const auto tiles = LoadFigureTiles::tiles(in);
    EXPECT_EQ(tiles[1].value, "1,0%");
    EXPECT_EQ(tiles[1].quality, Quality::poor);

    std::vector<LoadSample> twenty(15, sample(10, 10, 500));
    for (int i = 0; i < 5; ++i) twenty.push_back(sample(0, 100, i == 0 ? 50 : 0));
    EXPECT_EQ(LoadFigureTiles::failureRate(twenty), 10.0);
    in.samples = twenty;
    EXPECT_EQ(LoadFigureTiles::tiles(in)[1].value, "10%");

    EXPECT_FALSE(LoadFigureTiles::failureRate({}));
}

TEST(LoadFigureTiles, FailuresWithNothingToDivideByShowADashNotZero) {
    std::vector<LoadSample> samples{sample(0, 0, 3)};
    LoadFigureInputs in;
    in.samples = samples;
    in.totalFailures = UINT64_MAX;
    const auto tiles = LoadFigureTiles::tiles(in);
    EXPECT_EQ(tiles[1].value, "—");
    EXPECT_FALSE(tiles[1].quality);
    EXPECT_EQ(tiles[1].footnote, "3 neste segundo · " + Fmt::integer(INT64_MAX) + " no total");

    samples[0].failures.reset = 0;
    EXPECT_EQ(LoadFigureTiles::tiles(in)[1].value, "0%");
}

TEST(LoadFigureTiles, GradesAtTheirBounds) {
    struct Rate {
        double rate;
        Quality quality;
    };
    for (const Rate& r : std::vector<Rate>{{0, Quality::excellent},
                                           {0.05, Quality::good},
                                           {0.1, Quality::fair},
                                           {1, Quality::poor},
                                           {5, Quality::critical}})
        EXPECT_EQ(LoadFigureTiles::failureQuality(r.rate), r.quality) << r.rate;
    EXPECT_EQ(LoadFigureTiles::processorQuality(85), Quality::poor);
    EXPECT_EQ(LoadFigureTiles::processorQuality(84.9), Quality::fair);
    EXPECT_EQ(LoadFigureTiles::processorQuality(49.9), Quality::excellent);
    EXPECT_EQ(LoadFigureTiles::processorQuality(95), Quality::critical);

    struct Latency {
        std::optional<double> reference;
        std::optional<double> idle;
        double p95;
        Quality quality;
    };
    for (const Latency& l : std::vector<Latency>{{10, std::nullopt, 11.9, Quality::excellent},
                                                 {10, std::nullopt, 12, Quality::good},
                                                 {std::nullopt, std::nullopt, 3, Quality::good},
                                                 {std::nullopt, 5, 40, Quality::poor},
                                                 {1, 50, 200, Quality::critical}}) {
        std::vector<LoadSample> samples(1);
        samples[0].echoP95Ms = l.p95;
        LoadFigureInputs in;
        in.samples = samples;
        in.referenceLatencyMs = l.reference;
        in.idleEchoMs = l.idle;
        EXPECT_EQ(LoadFigureTiles::latencyQuality(in), l.quality) << l.p95;
    }
}

TEST(LoadFigureTiles, FootnotesNameOnlyWhatIsKnown) {
    std::vector<LoadSample> samples(1);
    samples[0].echoP95Ms = 12;
    samples[0].echoSent = 500;
    samples[0].echoLost = 3;
    samples[0].rxMbps = 90;
    samples[0].txMbps = 10;
    LoadFigureInputs in;
    in.samples = samples;
    in.idleEchoMs = 2;
    in.referenceLatencyMs = 8;
    EXPECT_EQ(LoadFigureTiles::echoFootnote(in),
              "sem carga " + together("2,0 ms") + " · p95 " + together("12 ms") + " · perda 1%");
    in.backgroundTargetTxMbps = 50;
    EXPECT_EQ(LoadFigureTiles::echoFootnote(in), "sem carga " + together("2,0 ms") + " · rede cheia " +
                                                     together("8,0 ms") + " · p95 " + together("12 ms") +
                                                     " · perda 1%");
    samples[0].echoLost = 0;
    EXPECT_EQ(LoadFigureTiles::echoFootnote(in), "sem carga " + together("2,0 ms") + " · rede cheia " +
                                                     together("8,0 ms") + " · p95 " + together("12 ms"));

    in.peakDownloadMbps = 95;
    EXPECT_EQ(LoadFigureTiles::throughputFootnote(in),
              together("↓ " + Fmt::speed(90.0)) + " · " + together("↑ " + Fmt::speed(10.0)));
    in.peakUploadMbps = 12;
    // An arrow, its number and its unit never part at a line break.
    EXPECT_EQ(LoadFigureTiles::throughputFootnote(in),
              together("↓ " + Fmt::speed(90.0)) + " · " + together("↑ " + Fmt::speed(10.0)) + " · pico " +
                  together("↓ " + Fmt::speed(95.0)) + " " + together("↑ " + Fmt::speed(12.0)));

    in.hasProbeCounters = true;
    EXPECT_EQ(LoadFigureTiles::probeFootnote(in), "");
    in.probeActive = 1200;
    in.probeMemoryMB = 41.6;
    in.probeCPU = 85;
    EXPECT_EQ(LoadFigureTiles::probeFootnote(in), "vê 1.200 abertas · 42 MB");
    const auto tiles = LoadFigureTiles::tiles(in);
    EXPECT_EQ(tiles[5].value, "85%");
    EXPECT_EQ(tiles[5].quality, Quality::poor);
}

TEST(LoadFigureTiles, LevelAndWaitTilesFollowModeAndSample) {
    std::vector<LoadSample> samples(1);
    samples[0].attempts = 49.5;
    samples[0].closedByApp = 47.2;
    samples[0].active = 300;
    samples[0].opening = 20;
    samples[0].responseMs = load::LatencySummary{.p50Ms = 4, .p95Ms = 9.5, .p99Ms = 20};
    LoadFigureInputs in;
    in.samples = samples;
    in.level = 1000;
    in.running = true;
    auto tiles = LoadFigureTiles::tiles(in);
    EXPECT_EQ(tiles[0].value, "300");
    EXPECT_EQ(tiles[0].footnote, "alvo 1.000 · abrindo 20");
    EXPECT_TRUE(tiles[0].active);
    EXPECT_EQ(tiles[3].title, "Tempo de resposta");
    EXPECT_EQ(tiles[3].value, "9,5");
    EXPECT_EQ(tiles[3].footnote, "p50 " + together("4,0 ms") + " · p99 " + together("20 ms"));

    in.mode = LoadModeChoice::churn;
    samples[0].responseMs.reset();
    samples[0].acceptMs = load::LatencySummary{.p95Ms = 3};
    tiles = LoadFigureTiles::tiles(in);
    EXPECT_EQ(tiles[0].title, "Conexões por segundo");
    EXPECT_EQ(tiles[0].value, "50");
    EXPECT_EQ(tiles[0].footnote, "alvo 1.000/s · completas 47/s");
    EXPECT_EQ(tiles[3].title, "Tempo para conectar");
    EXPECT_EQ(tiles[3].footnote, "aceite pelo Probe p95 " + together("3,0 ms"));
}

}  // namespace
}  // namespace kestrava
