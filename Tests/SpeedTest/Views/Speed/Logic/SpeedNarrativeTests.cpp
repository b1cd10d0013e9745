#include "SpeedTest/Views/Speed/Logic/SpeedNarrative.hpp"

#include "SpeedTest/Views/Speed/SpeedFixtures.hpp"

#include <gtest/gtest.h>

namespace kestrava::test {
namespace {

namespace fx = testing::speed;
using R = SpeedTestResult;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SpeedNarrative, TheTCPMaximumFollowsTheMTU) {
    EXPECT_NEAR(SpeedNarrative::tcpMaximumPercent(std::nullopt), 94.148, 0.001);
    EXPECT_NEAR(SpeedNarrative::tcpMaximumPercent(500), 524.0 / 614 * 100, 1e-9);
    auto r = fx::probeWired(8, std::nullopt);
    EXPECT_TRUE(contains(SpeedNarrative::linkSentence(SpeedNarrative::tcpMaximumPercent(std::nullopt) - 3, r),
                         "praticamente o máximo do TCP (94,1% com MTU 1500)"))
        << "exactly 3 points below the maximum";
    EXPECT_EQ(SpeedNarrative::linkSentence(75, r), "Isso é 75,0% do link; o máximo prático do TCP é 94,1%.");
    EXPECT_EQ(SpeedNarrative::linkSentence(74.9, r),
              "Isso é só 74,9% do link (o máximo prático do TCP é 94,1%): vale conferir o PC do Probe (placa, CPU), o "
              "switch e o cabo.");
    auto slowProbe = fx::probeWired(9);
    slowProbe.probe->interfaces[0].linkMbps = 100;
    EXPECT_TRUE(contains(SpeedNarrative::linkSentence(94, slowProbe),
                         "do link de 100 Mbps do PC do Probe (o menor dos dois lados)"));
    auto wifi = fx::probeFromWifi();
    EXPECT_EQ(SpeedNarrative::linkSentence(55, wifi),
              "Isso é 55,0% da taxa atual do Wi-Fi; no Wi-Fi, 50 a 70 % da taxa do rádio já é um bom resultado "
              "(estimativa: o protocolo de rádio tem bastante overhead).");
}

// "Velocidade" is feminine: the grade agrees with it in every sentence.
TEST(SpeedNarrative, TheGradeAgreesWithVelocidade) {
    const std::vector<std::pair<double, std::string>> internet{
        {350, "excelente"}, {150, "boa"}, {30, "regular"}, {12, "ruim"}, {5, "crítica"}};
    for (const auto& [mbps, word] : internet) {
        auto r = fx::internet();
        r.download->mbps = mbps;
        EXPECT_TRUE(contains(SpeedNarrative::summary(r),
                             "Velocidade de download " + word + " para uso doméstico e de pequenas empresas."))
            << SpeedNarrative::summary(r);
    }
    auto wifi = fx::probeFromWifi();
    wifi.download->mbps = 600;
    wifi.upload->mbps = 550;
    EXPECT_TRUE(contains(SpeedNarrative::summary(wifi), "Velocidade boa para Wi-Fi.")) << SpeedNarrative::summary(wifi);
}

TEST(SpeedNarrative, OpeningSentencesDropWhatIsMissing) {
    auto upOnly = fx::internet();
    upOnly.download.reset();
    upOnly.idle.reset();
    EXPECT_TRUE(SpeedNarrative::summary(upOnly).starts_with("Sua internet entrega 95,4 Mbps de upload."));
    auto nothing = fx::internet();
    nothing.download.reset();
    nothing.upload.reset();
    nothing.idle.reset();
    nothing.packetLoss.clear();
    EXPECT_EQ(SpeedNarrative::summary(nothing), "Sua internet entrega.");
    auto lan = fx::openSpeedTest();
    lan.download.reset();
    lan.upload.reset();
    EXPECT_TRUE(contains(SpeedNarrative::summary(lan), "192.168.0.10: sem medição de velocidade, ping de 0,80 ms."));
    EXPECT_FALSE(contains(SpeedNarrative::summary(lan), "Isso é"));
    EXPECT_FALSE(contains(SpeedNarrative::summary(fx::probeFromWifi()), "link de 866"));
}

TEST(SpeedNarrative, GradesTheIncreaseAndNamesWhereTheQueueIs) {
    struct Case {
        double loadedMean;  // both directions; the echo baseline is 0.5 ms
        std::string letter;
        bool rose;
    };
    for (const auto& c : std::vector<Case>{{5.4, "A+", false},
                                           {5.5, "A", false},
                                           {30.5, "B", true},
                                           {60.5, "C", true},
                                           {200.5, "D", true},
                                           {400.5, "F", true}}) {
        auto r = fx::probeWired(10);
        r.echo->download.meanMs = c.loadedMean;
        r.echo->upload.meanMs = c.loadedMean;
        const auto sentences = SpeedNarrative::lanLatencySentences(r);
        ASSERT_FALSE(sentences.empty());
        EXPECT_EQ(contains(sentences[0], "subiu de 0,50 ms"), c.rose) << c.letter;
        EXPECT_TRUE(
            contains(sentences[0], c.rose ? "nota " + c.letter + " de bufferbloat" : "bufferbloat " + c.letter + ","))
            << sentences[0];
        if (c.rose)
            EXPECT_EQ(sentences[1],
                      "A fila maior está no sentido PC do Probe → computador (no roteador/AP ou na placa do PC do "
                      "Probe).")
                << "a tie goes to the download side";
    }
    auto up = fx::probeFromWifi();
    up.echo->download.meanMs = 40;
    up.echo->upload.meanMs = 80;
    const auto s = SpeedNarrative::lanLatencySentences(up);
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[1],
              "A fila maior está no sentido computador → PC do Probe (na placa de rede deste computador ou no "
              "roteador/AP).");
    EXPECT_EQ(s[2], "Em Wi-Fi isso é comum; para saber se a fila está no rádio, repita o teste pelo cabo.");
}

TEST(SpeedNarrative, ProbeSentences) {
    auto r = fx::probeWired(11);
    r.probe->cpuCount = 2;
    // A busy far PC is the CPU notice's to tell, not the paragraph's.
    r.download->probeCPU = R::CPUUsage{95, 100};
    r.upload->probeCPU = R::CPUUsage{95, 100};
    EXPECT_FALSE(contains(SpeedNarrative::summary(r), "CPU do PC do Probe"));

    auto named = fx::probeWired(12);
    named.probe->name = "192.168.0.20";
    EXPECT_EQ(SpeedNarrative::peerDescription(named), "192.168.0.20 (Debian 12, link de 1 Gbps)");
    auto wifiProbe = fx::probeWired(13);
    wifiProbe.probe->interfaces[0].kind = R::ProbeInfo::NetworkInterface::Kind::wifi;
    EXPECT_EQ(SpeedNarrative::peerDescription(wifiProbe), "lab-pc (192.168.0.20, Debian 12, no Wi-Fi)");
    EXPECT_EQ(SpeedNarrative::peerDescription(fx::internet()), "o servidor");

    // Exactly at the threshold is not above it.
    auto edge = fx::probeFromWifi();
    edge.upload->tcp = R::TCPStats{R::Side::mac, 80, std::nullopt, 8000, std::nullopt, std::nullopt, 1};
    EXPECT_EQ(SpeedNarrative::probeQualitySentences(edge)[0], "Retransmissões TCP baixas (↑ 1,000%).");
    auto wired = fx::probeWired(14);
    wired.upload->tcp = R::TCPStats{R::Side::mac, 80, std::nullopt, 80000, std::nullopt, std::nullopt, 1};
    EXPECT_EQ(SpeedNarrative::probeQualitySentences(wired)[0], "Retransmissões TCP baixas (↓ 0,010% · ↑ 0,100%).");
    edge.upload->tcp->retransmitPackets = 200;
    EXPECT_EQ(SpeedNarrative::probeQualitySentences(edge)[0],
              "O TCP retransmitiu bastante no upload (computador → Probe) (↑ 2,500%): no Wi-Fi isso indica "
              "interferência ou fila no rádio; compare com um teste pelo cabo.");
    EXPECT_TRUE(SpeedNarrative::probeQualitySentences(fx::openSpeedTest()).empty());

    auto udpDown = fx::probeWired(15);
    udpDown.udpUpload.reset();
    udpDown.udpDownload = fx::udp(SpeedDirection::download, 1000, 985, 15, 40);
    EXPECT_EQ(SpeedNarrative::probeQualitySentences(udpDown)[1],
              "UDP a 100 Mbps: jitter até 40 ms e perda de até 1,50% no sentido Probe → computador: chamadas de voz e "
              "vídeo devem falhar ou picotar nessa rede.");
    udpDown.udpDownload = fx::udp(SpeedDirection::download, 1000, 995, 5, 1);
    EXPECT_TRUE(contains(SpeedNarrative::probeQualitySentences(udpDown)[1], "perda de até 0,50%"));
}

TEST(SpeedNarrative, LossSentences) {
    auto clean = fx::probeWired(16);
    clean.echo->download.received = 100;
    clean.echo->upload.received = 100;
    const auto s = SpeedNarrative::lanLatencySentences(clean);
    EXPECT_EQ(s.back(), "Nenhum eco UDP de latência se perdeu durante o teste.");
    auto idleLoss = fx::probeWired(17);
    idleLoss.echo->idle.received = 45;
    EXPECT_EQ(SpeedNarrative::lanLatencySentences(idleLoss).back(),
              "Perda de 2,4% dos ecos UDP durante o teste, inclusive com a rede ociosa: vale investigar sinal, cabo ou "
              "interferência.");
}

}  // namespace
}  // namespace kestrava::test
