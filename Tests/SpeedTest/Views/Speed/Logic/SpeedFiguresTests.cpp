#include "SpeedTest/Views/Speed/Logic/SpeedFigures.hpp"

#include "Platform/MainExecutor.hpp"
#include "SpeedTest/Model/Live/LiveSpeedState.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Views/Speed/Logic/LinkEfficiency.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedMetricTiles.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedNarrative.hpp"
#include "SpeedTest/Views/Speed/SpeedFixtures.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

namespace kestrava::test {
namespace {

namespace fx = testing::speed;
using R = SpeedTestResult;

// "Title|value unit|footnote|grade|*" (the star marks the active tile).
std::string describe(const MetricTileContent& t) {
    std::string out = t.title + "|" + t.value + (t.unit ? " " + *t.unit : "") + "|" + t.footnote + "|" +
                      (t.quality ? std::string(t.quality->label()) : "-");
    if (t.isActive) out += "|*";
    return out;
}

std::vector<std::string> describe(const SpeedFigures& f) {
    std::vector<std::string> out;
    for (const auto& t : SpeedMetricTiles::tiles(f)) out.push_back(describe(t));
    return out;
}

// Saves the records with the real history and reads them back from its file.
std::vector<R> roundTrip(const std::vector<R>& records) {
    testing::TempFolder folder;
    QueueExecutor main;
    {
        SpeedHistory history(folder.path(), SpeedHistory::filename, SpeedHistory::archiveFilename, main);
        history.loadIfNeeded();
        for (int i = 0; i < 4; ++i) {
            history.waitForFileWork();
            main.drain();
        }
        for (const auto& r : records) history.add(r);
        for (int i = 0; i < 4; ++i) {
            history.waitForFileWork();
            main.drain();
        }
    }
    SpeedHistory reread(folder.path(), SpeedHistory::filename, SpeedHistory::archiveFilename, main);
    reread.loadIfNeeded();
    for (int i = 0; i < 4 && !reread.isLoaded(); ++i) {
        reread.waitForFileWork();
        main.drain();
    }
    EXPECT_TRUE(reread.isLoaded());
    std::vector<R> out;
    for (const auto& r : records) {
        auto found = std::find_if(reread.results().begin(), reread.results().end(),
                                  [&](const R& s) { return s.id() == r.id(); });
        EXPECT_NE(found, reread.results().end());
        if (found != reread.results().end()) out.push_back(*found);
    }
    return out;
}

TEST(SpeedFigures, SavedFixturesReadBackGiveTheirTilesAndSummary) {
    const std::vector<R> records{fx::internet(),       fx::openSpeedTest(),    fx::probeWired(),
                                 fx::probeFromWifi(),  fx::probeToProbe(),     fx::internetWithoutIdle(),
                                 fx::udpSentNothing(), fx::probeWired(8, 500), fx::probeWired(9, 9000)};
    const auto back = roundTrip(records);
    ASSERT_EQ(back.size(), records.size());

    const std::vector<std::vector<std::string>> expected{
        {"Download|350 Mbps|8 conexões · 438 MB|Excelente", "Upload|95,4 Mbps|5 conexões · 119 MB|Regular",
         "Ping sem carga|12 ms|média 13 ms · São Paulo|Excelente",
         "Latência com carga|50 ms|↓ 38 ms · ↑ 50 ms · bufferbloat B|Regular",
         "Jitter|1,2 ms|variação entre pings seguidos|Excelente",
         "Perda de pacotes|0,5 %|ICMP a 1.1.1.1 · gateway 0,0%|Bom"},
        {"Download|600 Mbps|60% do link · 6 conexões · 750 MB|Regular",
         "Upload|580 Mbps|58% do link · 6 conexões · 725 MB|Regular", "Ping sem carga|0,80 ms|média 0,90 ms|Excelente",
         "Latência com carga|2,5 ms|↓ 2,0 ms · ↑ 2,5 ms · bufferbloat A+|Excelente",
         "Jitter|0,30 ms|fórmula do OpenSpeedTest|Excelente", "Perda de pacotes|0,0 %|ICMP ao alvo|Excelente"},
        {"Download|941 Mbps|94% do link · 4 conexões · 1,18 GB|Excelente",
         "Upload|935 Mbps|94% do link · 4 conexões · 1,17 GB|Excelente",
         "Ping sem carga|0,42 ms|média 0,50 ms|Excelente",
         "Latência com carga|3,3 ms|↓ 2,1 ms · ↑ 3,3 ms · bufferbloat A+|Excelente",
         "Jitter|0,08 ms|variação entre ecos seguidos|Excelente",
         "Perda de pacotes|0,4 %|só durante a carga (filas cheias)|Bom",
         "Retransmissões TCP|0,500 %|↓ 0,010% · ↑ 0,500%|Ruim", "Jitter UDP|0,35 ms|↑ 0,35 ms · ↓ 0,21 ms|Excelente",
         "Perda UDP|0,20 %|↑ 0,20% · ↓ 0,00% · 3 fora de ordem|Bom"},
        {"Download|420 Mbps|4 conexões · 525 MB|Regular", "Upload|300 Mbps|4 conexões · 375 MB|Regular",
         "Ping sem carga|0,42 ms|média 0,50 ms|Excelente",
         "Latência com carga|18 ms|↓ 12 ms · ↑ 18 ms · bufferbloat A|Bom",
         "Jitter|0,08 ms|variação entre ecos seguidos|Excelente",
         "Perda de pacotes|0,8 %|só durante a carga (filas cheias)|Regular", "Retransmissões TCP|0,500 %|↑ 0,500%|Bom",
         "Jitter UDP|3,2 ms|↑ 3,2 ms|Bom", "Perda UDP|2,00 %|↑ 2,00%|Regular"},
        {"Download|941 Mbps|94% do link · 4 conexões · 1,18 GB|Excelente",
         "Upload|935 Mbps|94% do link · 4 conexões · 1,17 GB|Excelente",
         "Ping sem carga|0,42 ms|média 0,50 ms|Excelente",
         "Latência com carga|3,3 ms|↓ 2,1 ms · ↑ 3,3 ms · bufferbloat A+|Excelente",
         "Jitter|0,08 ms|variação entre ecos seguidos|Excelente",
         "Perda de pacotes|0,4 %|só durante a carga (filas cheias)|Bom",
         "Retransmissões TCP|0,500 %|↓ 0,010% · ↑ 0,500%|Ruim", "Jitter UDP|0,35 ms|↑ 0,35 ms · ↓ 0,21 ms|Excelente",
         "Perda UDP|0,20 %|↑ 0,20% · ↓ 0,00% · 3 fora de ordem|Bom"},
        {"Download|350 Mbps|8 conexões · 438 MB|Excelente", "Upload|95,4 Mbps|5 conexões · 119 MB|Regular",
         "Ping sem carga|—| |-", "Latência com carga|50 ms|↓ 38 ms · ↑ 50 ms|-", "Jitter|—| |-",
         "Perda de pacotes|0,5 %|ICMP a 1.1.1.1 · gateway 0,0%|Bom"},
        {"Download|941 Mbps|94% do link · 4 conexões · 1,18 GB|Excelente",
         "Upload|935 Mbps|94% do link · 4 conexões · 1,17 GB|Excelente",
         "Ping sem carga|0,42 ms|média 0,50 ms|Excelente",
         "Latência com carga|3,3 ms|↓ 2,1 ms · ↑ 3,3 ms · bufferbloat A+|Excelente",
         "Jitter|0,08 ms|variação entre ecos seguidos|Excelente",
         "Perda de pacotes|0,4 %|só durante a carga (filas cheias)|Bom",
         "Retransmissões TCP|0,500 %|↓ 0,010% · ↑ 0,500%|Ruim", "Jitter UDP|—|RFC 3550, por quem recebe|-",
         "Perda UDP|—|↑ —|-"},
    };
    auto tiles = expected;
    tiles.push_back(expected[2]);
    tiles.push_back(expected[2]);
    const std::vector<std::string> summaries{"Sua internet entrega 350 Mbps de download e 95,4 Mbps de upload, com ping de 12 ms sem carga. Velocidade de download excelente para uso doméstico e de pequenas empresas. Sob carga, a latência média sobe 37 ms: bufferbloat B, aumento perceptível; jogos e chamadas podem oscilar com a rede ocupada. Perda de 0,5% dos pings durante o teste.",
                                             "Entre este computador (Ethernet, link de 1 Gbps) e 192.168.0.10: 600 Mbps de download e 580 Mbps de upload, ping de 0,80 ms. Isso é só 60,0% do link (o máximo prático do TCP é 94,1%): vale conferir o outro lado (placa, disco, CPU), o switch e o cabo. Com a rede no limite, a latência quase não mudou (de 0,90 ms para 2,0 ms no download e 2,5 ms no upload): bufferbloat A+, ótimo para chamadas e jogos mesmo com transferências pesadas. (Latência medida por HTTP, que inclui o tempo de resposta do programa servidor: o alvo não respondeu a ping.) Nenhum pacote perdido durante o teste.",
                                             "Entre este computador (Ethernet, link de 1 Gbps) e lab-pc (192.168.0.20, Debian 12, link de 1 Gbps): 941 Mbps de download e 935 Mbps de upload, ping de 0,42 ms. Isso é 94,1% do link, praticamente o máximo do TCP (94,1% com MTU 1500): o cabeamento e o switch estão entregando tudo. Com a rede no limite, a latência quase não mudou (de 0,50 ms para 2,1 ms no download e 3,3 ms no upload): bufferbloat A+, ótimo para chamadas e jogos mesmo com transferências pesadas. Os 0,4% de ecos UDP perdidos aconteceram só durante a carga, quando as filas enchem; com a rede ociosa não houve perda. As transferências TCP não foram afetadas. O TCP retransmitiu mais de 0,1% dos segmentos no upload (computador → Probe) (↓ 0,010% · ↑ 0,500%): no cabo, vale investigar cabo, conectores e portas do switch. UDP a 100 Mbps: jitter até 0,35 ms e perda de até 0,20% nos dois sentidos: ótimo para voz e vídeo.",
                                             "Entre este computador (Wi-Fi) e lab-pc (192.168.0.20, Debian 12, link de 1 Gbps): 420 Mbps de download e 300 Mbps de upload, ping de 0,42 ms. Velocidade regular para Wi-Fi. Com a rede no limite, a latência quase não mudou (de 2,0 ms para 12 ms no download e 18 ms no upload): bufferbloat A, ótimo para chamadas e jogos mesmo com transferências pesadas. Os 0,8% de ecos UDP perdidos aconteceram só durante a carga, quando as filas enchem; com a rede ociosa não houve perda. As transferências TCP não foram afetadas. Retransmissões TCP baixas (↑ 0,500%). UDP a 100 Mbps: jitter até 3,2 ms e perda de até 2,00% no sentido computador → Probe: aceitável para voz e vídeo, com alguma oscilação.",
                                             "Entre a origem origem-pc (Ethernet, link de 1 Gbps) e lab-pc (192.168.0.20, Debian 12, link de 1 Gbps): 941 Mbps de download e 935 Mbps de upload, ping de 0,42 ms. Isso é 94,1% do link, praticamente o máximo do TCP (94,1% com MTU 1500): o cabeamento e o switch estão entregando tudo. Com a rede no limite, a latência quase não mudou (de 0,50 ms para 2,1 ms no download e 3,3 ms no upload): bufferbloat A+, ótimo para chamadas e jogos mesmo com transferências pesadas. Os 0,4% de ecos UDP perdidos aconteceram só durante a carga, quando as filas enchem; com a rede ociosa não houve perda. As transferências TCP não foram afetadas. O TCP retransmitiu mais de 0,1% dos segmentos no upload (computador → Probe) (↓ 0,010% · ↑ 0,500%): no cabo, vale investigar cabo, conectores e portas do switch. UDP a 100 Mbps: jitter até 0,35 ms e perda de até 0,20% nos dois sentidos: ótimo para voz e vídeo.",
                                             "Sua internet entrega 350 Mbps de download e 95,4 Mbps de upload. Velocidade de download excelente para uso doméstico e de pequenas empresas. Perda de 0,5% dos pings durante o teste.",
                                             "Entre este computador (Ethernet, link de 1 Gbps) e lab-pc (192.168.0.20, Debian 12, link de 1 Gbps): 941 Mbps de download e 935 Mbps de upload, ping de 0,42 ms. Isso é 94,1% do link, praticamente o máximo do TCP (94,1% com MTU 1500): o cabeamento e o switch estão entregando tudo. Com a rede no limite, a latência quase não mudou (de 0,50 ms para 2,1 ms no download e 3,3 ms no upload): bufferbloat A+, ótimo para chamadas e jogos mesmo com transferências pesadas. Os 0,4% de ecos UDP perdidos aconteceram só durante a carga, quando as filas enchem; com a rede ociosa não houve perda. As transferências TCP não foram afetadas. O TCP retransmitiu mais de 0,1% dos segmentos no upload (computador → Probe) (↓ 0,010% · ↑ 0,500%): no cabo, vale investigar cabo, conectores e portas do switch. UDP a 100 Mbps: jitter não medido e nenhuma perda no sentido computador → Probe.",
                                             "Entre este computador (Ethernet, link de 1 Gbps) e lab-pc (192.168.0.20, Debian 12, link de 1 Gbps): 941 Mbps de download e 935 Mbps de upload, ping de 0,42 ms. Isso é 94,1% do link, praticamente o máximo do TCP (85,3% com MTU 500): o cabeamento e o switch estão entregando tudo. Com a rede no limite, a latência quase não mudou (de 0,50 ms para 2,1 ms no download e 3,3 ms no upload): bufferbloat A+, ótimo para chamadas e jogos mesmo com transferências pesadas. Os 0,4% de ecos UDP perdidos aconteceram só durante a carga, quando as filas enchem; com a rede ociosa não houve perda. As transferências TCP não foram afetadas. O TCP retransmitiu mais de 0,1% dos segmentos no upload (computador → Probe) (↓ 0,010% · ↑ 0,500%): no cabo, vale investigar cabo, conectores e portas do switch. UDP a 100 Mbps: jitter até 0,35 ms e perda de até 0,20% nos dois sentidos: ótimo para voz e vídeo.",
                                             "Entre este computador (Ethernet, link de 1 Gbps) e lab-pc (192.168.0.20, Debian 12, link de 1 Gbps): 941 Mbps de download e 935 Mbps de upload, ping de 0,42 ms. Isso é 94,1% do link; o máximo prático do TCP é 99,0%. Com a rede no limite, a latência quase não mudou (de 0,50 ms para 2,1 ms no download e 3,3 ms no upload): bufferbloat A+, ótimo para chamadas e jogos mesmo com transferências pesadas. Os 0,4% de ecos UDP perdidos aconteceram só durante a carga, quando as filas enchem; com a rede ociosa não houve perda. As transferências TCP não foram afetadas. O TCP retransmitiu mais de 0,1% dos segmentos no upload (computador → Probe) (↓ 0,010% · ↑ 0,500%): no cabo, vale investigar cabo, conectores e portas do switch. UDP a 100 Mbps: jitter até 0,35 ms e perda de até 0,20% nos dois sentidos: ótimo para voz e vídeo."};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(back[i], records[i]) << i;
        EXPECT_EQ(SpeedNarrative::summary(back[i]), summaries[i]) << "record " << i;
        EXPECT_EQ(describe(SpeedFigures(back[i])), tiles[i]) << "record " << i;
    }
}

TEST(SpeedFigures, TileHelpNamesThisComputerAndTheService) {
    const auto tiles = SpeedMetricTiles::tiles(SpeedFigures(fx::internet()), "Fast.com");
    EXPECT_EQ(tiles[0].help, "Velocidade de recebimento (servidor → este computador), em megabits por segundo.");
    EXPECT_EQ(tiles[1].help, "Velocidade de envio (este computador → servidor), em megabits por segundo.");
    EXPECT_EQ(tiles[2].help,
              "Latência com a rede ociosa: mínimo dos percentis 10 de 5 conexões (critério do Fast.com).");
    const auto probe = SpeedMetricTiles::tiles(SpeedFigures(fx::probeWired()));
    EXPECT_EQ(probe[6].help,
              "Segmentos TCP reenviados por quem envia (download: o PC do Probe; upload: este computador), em % do "
              "total. Critério prático: no cabo, acima de 0,1 % vale investigar cabo e conectores.");
    for (const auto& t : probe) EXPECT_FALSE(t.footnote.empty()) << t.title;
}

// The loss tile and the narrative of a probe record: measured loss is shown
// as measured even in a record that kept no probe address; an echo that never
// answered gives "—" and no claim about lost echoes.
TEST(SpeedFigures, AProbeRecordShowsLossOnlyWhenTheEchoAnswered) {
    auto lossTile = [](const R& r) { return describe(SpeedMetricTiles::lossTile(SpeedFigures(r))); };
    auto narrative = [](const R& r) {
        std::string all = SpeedNarrative::summary(r) + " ";
        for (const auto& s : SpeedNarrative::lanLatencySentences(r)) all += s + " ";
        return all;
    };

    auto clean = fx::probeWired();
    clean.echo = R::NetworkLatency{IPv4Address(192, 168, 0, 20), fx::stats(50, 50, 0.5), fx::stats(100, 100, 2.1),
                                   fx::stats(100, 100, 3.3)};
    clean.probe->address.reset();
    clean.probe->port.reset();
    EXPECT_EQ(lossTile(clean), "Perda de pacotes|0,0 %|eco UDP ao Probe|Excelente");
    EXPECT_NE(narrative(clean).find("Nenhum eco UDP de latência se perdeu"), std::string::npos);

    for (const bool kept : {false, true}) {
        auto silent = fx::probeWired();
        if (kept)
            silent.echo = R::NetworkLatency{IPv4Address(192, 168, 0, 20), fx::stats(50, 0, std::nullopt),
                                            fx::stats(0, 0, std::nullopt), fx::stats(0, 0, std::nullopt)};
        else
            silent.echo.reset();
        for (const auto& r : roundTrip({silent})) {
            EXPECT_EQ(lossTile(r), "Perda de pacotes|—|o eco UDP não respondeu|-") << kept;
            EXPECT_EQ(narrative(r).find("Nenhum eco UDP"), std::string::npos) << narrative(r);
            EXPECT_EQ(narrative(r).find("ecos UDP perdidos"), std::string::npos) << narrative(r);
        }
    }
}

TEST(SpeedFigures, QualityBoundsIncludeTheirValue) {
    SpeedFigures lan;
    lan.kind = SpeedTestKind::lan;
    EXPECT_EQ(lan.latencyQuality(1), Quality::excellent);
    EXPECT_EQ(lan.latencyQuality(1.01), Quality::good);
    EXPECT_EQ(lan.speedQuality(900), Quality::excellent);
    EXPECT_EQ(lan.speedQuality(899.9), Quality::good);
    EXPECT_EQ(lan.speedQuality(0), std::nullopt);
    EXPECT_EQ(lan.speedQuality(std::nullopt), std::nullopt);
    lan.linkBitsPerSecond = 1'000'000'000;
    lan.interfaceKind = InterfaceKind::ethernet;
    EXPECT_EQ(lan.speedQuality(600), Quality::fair);
    lan.interfaceKind = InterfaceKind::wifi;
    EXPECT_EQ(lan.speedQuality(600), Quality::excellent);
    SpeedFigures internet;
    EXPECT_EQ(internet.latencyQuality(150), Quality::poor);
    EXPECT_EQ(internet.latencyQuality(150.1), Quality::critical);
    EXPECT_EQ(internet.speedQuality(10), Quality::poor);
    EXPECT_EQ(internet.speedQuality(9.9), Quality::critical);
    EXPECT_EQ(LinkEfficiency::quality(std::nan(""), 1'000'000'000, std::nullopt), Quality::critical);
    EXPECT_EQ(LinkEfficiency::quality(-5, 1'000'000'000, std::nullopt), Quality::critical);
    EXPECT_EQ(LinkEfficiency::quality(250, 1'000'000'000, std::nullopt), Quality::poor);

    SpeedFigures r;
    EXPECT_EQ(r.retransmitQuality(0), Quality::excellent);
    EXPECT_EQ(r.retransmitQuality(0.1), Quality::good);
    EXPECT_EQ(r.retransmitQuality(0.5), Quality::poor);
    r.retransmitWired = false;
    EXPECT_EQ(r.retransmitQuality(0.5), Quality::good);
    EXPECT_EQ(r.retransmitQuality(1), Quality::good);
    EXPECT_EQ(r.retransmitQuality(1.01), Quality::poor);
}

// The tile's share of the link has no upper cap, in whole percent: a speed
// above the link shows more than 100 %. Grading keeps its own rule: past 105 %
// the link's rate is no capacity, so the speed is graded by the absolute
// bounds, and the record's link use (the link card's bars) has no share. A
// speed of 0 has its share and no grade.
TEST(SpeedFigures, TheTileShowsTheShareOfTheLinkUncappedAndGradesByItsOwnRule) {
    struct Case {
        double mbps;
        std::uint64_t link;
        std::string footnote;
        std::optional<Quality> quality;
        bool recordShare;
    };
    for (const auto& c : std::vector<Case>{
             {29'700, 10'000'000'000, "297% do link · 2 conexões", Quality::excellent, false},
             {1'050, 1'000'000'000, "105% do link · 2 conexões", Quality::excellent, true},
             {1'050.1, 1'000'000'000, "105% do link · 2 conexões", Quality::excellent, false},
             {1'100, 1'000'000'000, "110% do link · 2 conexões", Quality::excellent, false},
             {600, 1'000'000'000, "60% do link · 2 conexões", Quality::fair, true},
             {604.9, 1'000'000'000, "60% do link · 2 conexões", Quality::fair, true},
             {600, 500'000'000, "120% do link · 2 conexões", Quality::good, false},
             {0, 1'000'000'000, "0% do link · 2 conexões", std::nullopt, true},
         }) {
        auto r = fx::openSpeedTest();
        r.interface.linkSpeedBitsPerSecond = c.link;
        r.download->mbps = c.mbps;
        r.download->bytes = 0;
        r.download->connections = 2;
        const SpeedFigures f(r);
        const auto tile = SpeedMetricTiles::speedTile(f, SpeedDirection::download);
        EXPECT_EQ(tile.footnote, c.footnote) << c.mbps << " on " << c.link;
        EXPECT_EQ(tile.quality, c.quality) << c.mbps << " on " << c.link;
        EXPECT_EQ(r.linkUtilizationPercent(SpeedDirection::download).has_value(), c.recordShare)
            << c.mbps << " on " << c.link;
    }
    // The live figures of the same test read the same.
    LiveSpeedState live;
    live.liveMbps[SpeedDirection::download] = 29'700;
    live.phase = SpeedPhase::download;
    NetworkContext context;
    context.kind = InterfaceKind::ethernet;
    context.linkSpeedBitsPerSecond = 10'000'000'000;
    const SpeedFigures running(live, SpeedTestKind::lan, context);
    ASSERT_TRUE(running.linkShare(29'700));
    EXPECT_DOUBLE_EQ(*running.linkShare(29'700), 297);
    EXPECT_EQ(running.speedQuality(29'700), Quality::excellent);
    EXPECT_EQ(running.speedQuality(990), Quality::critical) << "a credible share is graded against the link";
    EXPECT_EQ(SpeedMetricTiles::speedFootnote(running, SpeedDirection::download), "297% do link");
    // No link rate, no share.
    context.linkSpeedBitsPerSecond.reset();
    EXPECT_EQ(SpeedFigures(live, SpeedTestKind::lan, context).linkShare(29'700), std::nullopt);
}

TEST(SpeedFigures, ALinkSpeedBeyondSixtyFourBitsIsAbsent) {
    using Kind = R::ProbeInfo::NetworkInterface::Kind;
    LiveSpeedState live;
    live.probe = fx::probe(Kind::ethernet, 1e300);
    NetworkContext context;
    context.kind = InterfaceKind::ethernet;
    context.linkSpeedBitsPerSecond = 1'000'000'000;
    EXPECT_EQ(SpeedFigures(live, SpeedTestKind::lan, context).linkBitsPerSecond, 1'000'000'000u);
    live.probe = fx::probe(Kind::ethernet, 100);
    EXPECT_EQ(SpeedFigures(live, SpeedTestKind::lan, context).linkBitsPerSecond, 100'000'000u);
    live.probe = fx::probe(Kind::wifi, 100);
    const SpeedFigures wifi(live, SpeedTestKind::lan, context);
    EXPECT_EQ(wifi.linkBitsPerSecond, std::nullopt);
    EXPECT_FALSE(wifi.retransmitWired);
    context.kind = InterfaceKind::wifi;
    live.probe = fx::probe(Kind::ethernet, 1000);
    EXPECT_EQ(SpeedFigures(live, SpeedTestKind::lan, context).linkBitsPerSecond, 1'000'000'000u)
        << "the probe's link alone when this side has none";
    EXPECT_EQ(SpeedFigures(live, SpeedTestKind::lan, std::nullopt).interfaceKind, std::nullopt);
}

// A recorded stream of a probe test, fed to the real live state.
TEST(SpeedFigures, TheActiveTileFollowsTheLiveStateAndGradesWaitForTheirPhase) {
    LiveSpeedState live;
    NetworkContext context;
    context.kind = InterfaceKind::ethernet;
    context.linkSpeedBitsPerSecond = 1'000'000'000;
    auto tiles = [&] { return SpeedMetricTiles::tiles(SpeedFigures(live, SpeedTestKind::lan, context)); };
    auto active = [&] {
        std::vector<std::string> ids;
        for (const auto& t : tiles())
            if (t.isActive) ids.push_back(t.id);
        return ids;
    };

    live.apply(SpeedEvent::phase(SpeedPhase::connecting));
    live.apply(SpeedEvent::probeInfo(fx::probe(R::ProbeInfo::NetworkInterface::Kind::ethernet, 1000)));
    EXPECT_TRUE(active().empty());
    EXPECT_EQ(tiles().size(), 9u);

    live.apply(SpeedEvent::phase(SpeedPhase::latency));
    SpeedProgress latency;
    latency.phase = SpeedPhase::latency;
    latency.latencyMs = 0.6;
    latency.latencySamples = 12;
    live.apply(SpeedEvent::progress(latency));
    EXPECT_EQ(active(), std::vector<std::string>{"ping"});
    if (live.liveLatencyMs) {
        EXPECT_EQ(tiles()[2].value, "0,60");
        EXPECT_EQ(tiles()[2].quality, std::nullopt) << "no grade while the latency phase runs";
    }
    EXPECT_EQ(tiles()[5].footnote, "pings em paralelo ao teste");
    EXPECT_EQ(tiles()[6].footnote, "contadas ao fim de cada direção");

    live.apply(SpeedEvent::idleLatency(R::IdleLatency{0.42, 0.5, 0.08, 50, std::nullopt}));
    live.apply(SpeedEvent::phase(SpeedPhase::download));
    SpeedProgress down;
    down.phase = SpeedPhase::download;
    down.testElapsed = 3;
    down.phaseElapsed = 1;
    down.mbps = 930;
    down.windowMbps = 930;
    down.bytes = 116'000'000;
    down.connections = 4;
    down.latencyMs = 2.2;
    live.apply(SpeedEvent::progress(down));
    auto t = tiles();
    EXPECT_TRUE(t[0].isActive);
    EXPECT_EQ(t[0].value, "930");
    EXPECT_EQ(t[0].quality, std::nullopt) << "no grade while the download runs";
    EXPECT_EQ(t[0].footnote, "93% do link · 4 conexões · 116 MB");
    EXPECT_EQ(t[1].value, "—");
    EXPECT_EQ(t[1].unit, std::nullopt);
    EXPECT_EQ(t[2].quality, Quality::excellent) << "the ping is graded once its phase ended";
    EXPECT_TRUE(t[3].isActive);
    EXPECT_EQ(t[3].quality, std::nullopt);

    live.apply(SpeedEvent::transfer(SpeedDirection::download, fx::probeWired().download.value()));
    live.apply(SpeedEvent::phase(SpeedPhase::upload));
    t = tiles();
    EXPECT_EQ(active(), (std::vector<std::string>{"upload", "loaded"}));
    EXPECT_EQ(t[0].value, "941");
    EXPECT_EQ(t[0].quality, Quality::excellent);

    live.apply(SpeedEvent::transfer(SpeedDirection::upload, fx::probeWired().upload.value()));
    live.apply(SpeedEvent::phase(SpeedPhase::udp));
    live.apply(SpeedEvent::udpProgress(UDPLiveProgress{SpeedDirection::upload, 99.8, 2000, 0.25, 0.4}));
    t = tiles();
    EXPECT_EQ(active(), (std::vector<std::string>{"udpJitter", "udpLoss"}));
    EXPECT_EQ(t[7].value, "0,40");
    EXPECT_EQ(t[8].value, "0,25");
    EXPECT_EQ(t[3].quality, Quality::excellent) << "loaded latency graded once the transfers ended";

    live.apply(SpeedEvent::phase(SpeedPhase::done));
    EXPECT_TRUE(active().empty());
}

}  // namespace
}  // namespace kestrava::test
