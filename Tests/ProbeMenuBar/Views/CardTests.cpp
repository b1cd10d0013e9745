#include "ViewTestSupport.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/ProgressTrack.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "ProbeMenuBar/Views/LiveTestCard.hpp"
#include "ProbeMenuBar/Views/LoadTestCard.hpp"
#include "ProbeMenuBar/Views/ProbeTint.hpp"
#include "ProbeMenuBar/Views/SpeedFigure.hpp"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <limits>

namespace kestrava {
namespace {

using test::render;
using test::renderInPanel;

TEST(LiveTestCard, EachKindHasItsTitleSymbolColourAndFigure) {
    struct Case {
        ProbeTestKind kind;
        const char* title;
        const char* symbol;
        QColor color;
        QString value;  // the single figure's value text, empty for the two figures
        QString unit;
    };
    const QColor download = Theme::mark(DS::Metric::download), upload = Theme::mark(DS::Metric::upload),
                 signal = Theme::mark(DS::Metric::signal);
    const Case cases[] = {
        {ProbeTestKind::tcpDownload, "Download", "arrow.down.circle.fill", download, "942", "Mbps"},
        {ProbeTestKind::tcpUpload, "Upload", "arrow.up.circle.fill", upload, "312", "Mbps"},
        {ProbeTestKind::tcpBidir, "Download e upload", "arrow.up.arrow.down.circle.fill", signal, {}, {}},
        {ProbeTestKind::udpUpload, "UDP upload", "arrow.up.circle.fill", upload, "99,2", "Mbps"},
        {ProbeTestKind::udpDownload, "UDP download", "arrow.down.circle.fill", download, "100", "Mbps"},
        {ProbeTestKind::load, "Bombardeio", "bolt.horizontal.circle.fill", ProbeTint::load(), "1,25", "Gbps"},
        {ProbeTestKind::peer, "Entre Probes", "arrow.triangle.swap", signal, "0", "Mbps"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(rawValue(c.kind).data());
        SCOPED_TRACE(name.toStdString());
        const ProbeLiveTest live = test::liveTest(c.kind);
        auto* card = new LiveTestCard(live);
        EXPECT_EQ(card->titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(card->titleSymbol()->symbol(), c.symbol);
        EXPECT_EQ(card->titleSymbol()->effectiveColor(), c.color);
        EXPECT_EQ(card->progressBar()->tint(), c.color);
        EXPECT_EQ(card->peerLabel()->text(), QStringLiteral("192.168.1.20"));
        EXPECT_EQ(card->peerLabel()->textFormat(), Qt::PlainText);
        EXPECT_FALSE(card->waitingRow()->isVisibleTo(card));
        EXPECT_TRUE(card->figuresRow()->isVisibleTo(card));
        EXPECT_DOUBLE_EQ(card->progressBar()->fraction(), 0.75);
        EXPECT_EQ(card->elapsedLabel()->text(), QStringLiteral("7,5 s de 10 s"));
        const bool udp = c.kind == ProbeTestKind::udpUpload || c.kind == ProbeTestKind::udpDownload;
        EXPECT_EQ(card->extraLabel()->text(), udp ? QStringLiteral("12.480 pacotes") : QStringLiteral("CPU 24%"));
        if (c.value.isEmpty()) {
            EXPECT_FALSE(card->figure()->isVisibleTo(card));
            EXPECT_EQ(card->downloadFigure()->valueText(), QStringLiteral("942"));  // what the probe sends
            EXPECT_EQ(card->uploadFigure()->valueText(), QStringLiteral("312"));    // what it receives
            EXPECT_EQ(card->downloadFigure()->symbol()->symbol(), "arrow.down");
            EXPECT_EQ(card->uploadFigure()->symbol()->symbol(), "arrow.up");
        } else {
            EXPECT_TRUE(card->figure()->isVisibleTo(card));
            EXPECT_FALSE(card->downloadFigure()->isVisibleTo(card));
            EXPECT_EQ(card->figure()->valueText(), c.value);
            EXPECT_EQ(card->figure()->unitText(), c.unit);
        }
        EXPECT_EQ(card->streamsLabel()->isVisibleTo(card), live.streams.has_value());
        EXPECT_EQ(card->clientLabel()->text(), QStringLiteral("Kestrava 3.2 · MacBook de Ana"));
        QImage image = renderInPanel(card, QStringLiteral("live-card-") + name, Appearance::light);
        EXPECT_TRUE(test::containsColor(image, QRect(14, 14, 60, 40), c.color, 40));
    }
    renderInPanel(new LiveTestCard(test::liveTest(ProbeTestKind::tcpBidir)), "live-card-tcpBidir", Appearance::dark);
}

TEST(LiveTestCard, PreparingShowsTheWaitingLineWithoutFigures) {
    auto* tcp = new LiveTestCard(test::liveTest(ProbeTestKind::tcpUpload, ProbeLiveTest::Stage::preparing));
    EXPECT_TRUE(tcp->waitingRow()->isVisibleTo(tcp));
    EXPECT_FALSE(tcp->figuresRow()->isVisibleTo(tcp));
    EXPECT_FALSE(tcp->progressBar()->isVisibleTo(tcp));
    EXPECT_EQ(tcp->waitingLabel()->text(), QStringLiteral("Abrindo as conexões de dados…"));
    renderInPanel(tcp, "live-card-preparing-tcp", Appearance::light);
    auto* udp = new LiveTestCard(test::liveTest(ProbeTestKind::udpDownload, ProbeLiveTest::Stage::preparing));
    EXPECT_EQ(udp->waitingLabel()->text(), QStringLiteral("Esperando o registro UDP do app…"));
    renderInPanel(udp, "live-card-preparing-udp", Appearance::light);
}

TEST(LiveTestCard, EdgeCasesOfStreamsProgressAndTheRightColumn) {
    EXPECT_EQ(LiveTestCard::streamsText(1), QStringLiteral("· 1 fluxo"));
    EXPECT_EQ(LiveTestCard::streamsText(8), QStringLiteral("· 8 fluxos"));
    EXPECT_EQ(LiveTestCard::streamsText(std::nullopt), QString());

    ProbeLiveTest live = test::liveTest(ProbeTestKind::tcpDownload);
    live.duration = 0;
    EXPECT_EQ(LiveTestCard::progress(live), 0);
    live.duration = 10;
    live.elapsed = 14;
    EXPECT_EQ(LiveTestCard::progress(live), 1);

    live.cpu = 12.4;
    live.packets = 50;
    EXPECT_EQ(LiveTestCard::extraText(live), QStringLiteral("CPU 12%"));  // CPU wins over packets
    live.cpu.reset();
    EXPECT_EQ(LiveTestCard::extraText(live), QStringLiteral("50 pacotes"));
    live.packets.reset();
    EXPECT_EQ(LiveTestCard::extraText(live), QString());

    // A card follows the snapshots it is given: figures move, the stage changes.
    LiveTestCard card(test::liveTest(ProbeTestKind::peer, ProbeLiveTest::Stage::preparing));
    ProbeLiveTest running = test::liveTest(ProbeTestKind::peer);
    running.rxMbps = 500;
    running.client.reset();
    card.setLive(running);
    EXPECT_TRUE(card.figuresRow()->isVisibleTo(&card));
    EXPECT_EQ(card.figure()->valueText(), QStringLiteral("0"));
    EXPECT_EQ(card.figure()->unitText(), QStringLiteral("Mbps"));
    EXPECT_FALSE(card.clientLabel()->isVisibleTo(&card));
}

// The CPU line arrives with the first figures; the card keeps its height.
TEST(LiveTestCard, OneHeightFromTheFirstFiguresToTheLast) {
    ProbeLiveTest live = test::liveTest(ProbeTestKind::tcpDownload);
    live.cpu.reset();
    live.packets.reset();
    live.elapsed = 0;
    LiveTestCard card(live);
    const int first = card.heightForWidth(360) > 0 ? card.heightForWidth(360) : card.sizeHint().height();
    for (double cpu : {12.0, 87.0}) {
        live.cpu = cpu;
        live.elapsed += 0.5;
        card.setLive(live);
        const int now = card.heightForWidth(360) > 0 ? card.heightForWidth(360) : card.sizeHint().height();
        EXPECT_EQ(now, first) << "CPU " << cpu;
    }
}

TEST(LiveTestCard, TheClientsTextIsShownAsPlainText) {
    ProbeLiveTest live = test::liveTest(ProbeTestKind::tcpDownload);
    live.client = "<img src=x> <b>bold</b>\nnext";
    LiveTestCard card(live);
    EXPECT_EQ(card.clientLabel()->text(), QString::fromStdString(*live.client));
    EXPECT_EQ(card.clientLabel()->maxLines(), 1);
}

TEST(LoadTestCard, RunningShowsConnectionsCountsAndAnActiveStopButton) {
    int stops = 0;
    const ProbeLiveLoad load = test::liveLoad();
    auto* card = new LoadTestCard(load, [&] { ++stops; });
    EXPECT_EQ(card->elapsedLabel()->text(), QStringLiteral("· 1 min 05 s"));
    EXPECT_EQ(card->peerLabel()->text(), QStringLiteral("192.168.1.31"));
    EXPECT_EQ(card->activeLabel()->text(), QStringLiteral("1.234"));
    EXPECT_EQ(card->unitLabel()->text(), QStringLiteral("conexões"));
    EXPECT_EQ(card->peakLabel()->text(), QStringLiteral("pico 2.048 de 4.096"));
    EXPECT_EQ(card->resourceLabel()->text(), QStringLiteral("CPU 35% · 120 MB"));
    EXPECT_EQ(LoadTestCard::countsText(load),
              QStringLiteral("12.480 aceitas · 12.100 fechadas pelo app · 3 quedas · 40 recusadas"));
    EXPECT_EQ(card->trafficLabel()->text(), QStringLiteral("↓ 94,3\u00A0Mbps · ↑ 12,0\u00A0Mbps"));
    EXPECT_NEAR(card->progressBar()->fraction(), 1234.0 / 4096.0, 1e-9);
    EXPECT_EQ(card->stopButton()->text(), QStringLiteral("Parar o Bombardeio"));
    EXPECT_TRUE(card->stopButton()->isEnabled());
    EXPECT_EQ(
        card->stopButton()->toolTip(),
        QStringLiteral("Encerra o Bombardeio agora: o Probe fecha as conexões de carga e o app recebe o resultado"));
    card->stopButton()->click();
    EXPECT_EQ(stops, 1);
    // The card itself changes nothing: it waits for the next snapshot.
    EXPECT_TRUE(card->stopButton()->isEnabled());
    renderInPanel(card, "load-card-running", Appearance::light);
    renderInPanel(new LoadTestCard(load, {}), "load-card-running", Appearance::dark);
}

TEST(LoadTestCard, FinishingRelabelsAndDisablesTheStopButton) {
    int stops = 0;
    ProbeLiveLoad load = test::liveLoad();
    auto* card = new LoadTestCard(load, [&] { ++stops; });
    load.stage = ProbeLiveLoad::Stage::finishing;
    load.active = 1;
    card->setLoad(load);
    EXPECT_EQ(card->stopButton()->text(), QStringLiteral("Encerrando…"));
    EXPECT_FALSE(card->stopButton()->isEnabled());
    EXPECT_EQ(card->unitLabel()->text(), QStringLiteral("conexão"));
    card->stopButton()->click();
    EXPECT_EQ(stops, 0);
    renderInPanel(card, "load-card-finishing", Appearance::light);
}

TEST(LoadTestCard, CountsResourcesAndBarEdgeCases) {
    ProbeLiveLoad load = test::liveLoad();
    load.dropped = 1;
    load.rejected = 1;
    load.accepted = 1;
    load.closedByClient = 1;
    EXPECT_EQ(LoadTestCard::countsText(load),
              QStringLiteral("1 aceitas · 1 fechadas pelo app · 1 queda · 1 recusadas"));  // only drops have a singular
    load.dropped = 0;
    load.rejected = 0;
    EXPECT_EQ(LoadTestCard::countsText(load), QStringLiteral("1 aceitas · 1 fechadas pelo app · 0 quedas"));
    const QPalette palette = Theme::palette(Appearance::light);
    const QString rich = LoadTestCard::countsRichText(load, palette);
    // Drops read in the attention hue, as text that reads on the card.
    const QString attention = Theme::readable(ProbeTint::attention(), palette).name(QColor::HexArgb);
    EXPECT_FALSE(rich.contains(attention));  // no drops: all secondary
    load.dropped = 2;
    EXPECT_TRUE(LoadTestCard::countsRichText(load, palette).contains(attention));

    load.accepted = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(LoadTestCard::countsText(load).startsWith(QStringLiteral("9.223.372.036.854.775.807 aceitas")));

    load.cpu.reset();
    load.memoryMB.reset();
    EXPECT_EQ(LoadTestCard::resourceText(load), QString());

    load.maxConnections = 0;
    load.active = 5;
    EXPECT_EQ(LoadTestCard::barValue(load), (std::pair<double, double>{0, 1}));
    load.maxConnections = 100;
    load.active = 150;
    EXPECT_EQ(LoadTestCard::barValue(load), (std::pair<double, double>{100, 100}));
    load.active = 0;
    EXPECT_EQ(LoadTestCard::connectionsWord(0), QStringLiteral("conexões"));
    EXPECT_EQ(LoadTestCard::connectionsWord(1), QStringLiteral("conexão"));

    LoadTestCard bare(load, {});
    EXPECT_EQ(bare.resourceLabel()->text(), QString());
    EXPECT_EQ(bare.progressBar()->fraction(), 0);
}

}  // namespace
}  // namespace kestrava
