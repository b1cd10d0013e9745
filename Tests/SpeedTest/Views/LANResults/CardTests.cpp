// The LAN result cards over fixed records: what each shows and hides.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>
#include <tuple>

#include "DesignSystem/Card.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/KeyValueRow.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/QualityDot.hpp"
#include "DesignSystem/TabularText.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "SpeedTest/Views/LANResults/CardFixtures.hpp"
#include "SpeedTest/Views/LANResults/LANResultSections.hpp"
#include "SpeedTest/Views/LANResults/LinkBar.hpp"
#include "SpeedTest/Views/LANResults/LinkUsageCard.hpp"
#include "SpeedTest/Views/LANResults/ProbeCPUNotice.hpp"
#include "SpeedTest/Views/LANResults/ProbePeerCard.hpp"
#include "SpeedTest/Views/LANResults/ResultText.hpp"
#include "SpeedTest/Views/LANResults/TCPRetransmissionsCard.hpp"
#include "SpeedTest/Views/LANResults/UDPQualityCard.hpp"
#include "SpeedTest/Views/Speed/BufferbloatCard.hpp"
#include "SpeedTest/Views/Speed/LANDetailsCard.hpp"
#include "SpeedTest/Views/Speed/SpeedSummaryCard.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava::test {
namespace {

using Kind = R::ProbeInfo::NetworkInterface::Kind;
const QString folder = QStringLiteral("SpeedTest/LANResults");

// For views without their own meta-object.
template <class T>
bool holds(QWidget* w) {
    if (dynamic_cast<T*>(w)) return true;
    for (auto* child : w->findChildren<QWidget*>())
        if (dynamic_cast<T*>(child)) return true;
    return false;
}

template <class T>
T* only(const QWidget& w) {
    const auto all = w.findChildren<T*>();
    return all.size() == 1 ? all.front() : nullptr;
}

TEST(LANResultSections, WhichCardsForWhichResult) {
    struct Case {
        const char* name;
        R result;
        bool cpu, link, probeCards;
    };
    R cpu85 = probeRecord();
    cpu85.download->probeCPU = R::CPUUsage{85, 97};
    R cpu849 = probeRecord();
    cpu849.download->probeCPU = R::CPUUsage{84.9, 99};
    cpu849.upload->probeCPU = R::CPUUsage{84.9, std::nullopt};
    R wifi = probeRecord();
    wifi.interface.kind = InterfaceKind::wifi;
    R thunderbolt = probeRecord();
    thunderbolt.interface.kind = InterfaceKind::thunderbolt;
    const Case cases[] = {
        {"probe", probeRecord(), false, true, true}, {"opensspeedtest", openSpeedTestRecord(), false, true, false},
        {"wifi", wifi, false, false, true},          {"thunderbolt", thunderbolt, false, true, true},
        {"cpu85", cpu85, true, true, true},          {"cpu849", cpu849, false, true, true},
    };
    for (const auto& c : cases) {
        LANResultSections sections(c.result, std::nullopt, false);
        // Summary first, then the notice, the link, the bufferbloat and details pair, the probe cards.
        std::vector<std::string> order;
        for (auto* child : sections.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (dynamic_cast<SpeedSummaryCard*>(child)) order.push_back("summary");
            if (qobject_cast<ProbeCPUNotice*>(child)) order.push_back("cpu");
            if (qobject_cast<LinkUsageCard*>(child)) order.push_back("link");
            if (holds<BufferbloatCard>(child) && holds<LANDetailsCard>(child)) order.push_back("pair");
            if (child->findChild<TCPRetransmissionsCard*>() && child->findChild<UDPQualityCard*>())
                order.push_back("quality");
            if (qobject_cast<ProbePeerCard*>(child)) order.push_back("peer");
        }
        std::vector<std::string> expected{"summary"};
        if (c.cpu) expected.push_back("cpu");
        if (c.link) expected.push_back("link");
        expected.push_back("pair");
        if (c.probeCards) expected.insert(expected.end(), {"quality", "peer"});
        EXPECT_EQ(order, expected) << c.name;
        EXPECT_EQ(countOf<ProbeCPUNotice>(sections), c.cpu ? 1 : 0) << c.name;
        EXPECT_EQ(countOf<LinkUsageCard>(sections), c.link ? 1 : 0) << c.name;
        EXPECT_EQ(countOf<TCPRetransmissionsCard>(sections), c.probeCards ? 1 : 0) << c.name;
        EXPECT_EQ(countOf<UDPQualityCard>(sections), c.probeCards ? 1 : 0) << c.name;
        EXPECT_EQ(countOf<ProbePeerCard>(sections), c.probeCards ? 1 : 0) << c.name;
    }
    LANResultSections cpu(cpu85, std::nullopt, false);
    auto* notice = only<ProbeCPUNotice>(cpu);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->titleLabel()->text(), "O PC do outro lado pode ser o gargalo");
    EXPECT_EQ(notice->messageLabel()->text(),
              "A CPU do PC do Probe ficou em 85% em média (pico de 97%). Feche programas pesados nesse PC ou teste "
              "contra outro; a rede pode entregar mais do que o medido.");
    EXPECT_EQ(ProbeCPUNotice::message(91.6, 100),
              "A CPU do PC do Probe ficou em 92% em média (pico de 100%). Feche programas pesados nesse PC ou teste "
              "contra outro; a rede pode entregar mais do que o medido.");
    EXPECT_EQ(ProbeCPUNotice::message(90, std::nullopt),
              "A CPU do PC do Probe ficou em 90% em média. Feche programas pesados nesse PC ou teste contra outro; a "
              "rede pode entregar mais do que o medido.");

    for (const auto& [name, record] : {std::pair{"probe", cpu85}, std::pair{"openspeedtest", openSpeedTestRecord()}}) {
        auto* sections = new LANResultSections(record, std::nullopt, false);
        ViewHost host(sections, 900);
        host.shootBoth(folder, QString("sections-") + name);
    }
}

// In its top-aligned row of the sections the bufferbloat card gets the height
// its wrapped texts need: none overlaps another or is cut off.
// A busy far PC is told once, by its notice under the summary: neither the
// paragraph nor the warnings listed under it say it again. The other warnings
// read as the notices of the run read them.
TEST(LANResultSections, ABusyFarPCIsToldOnce) {
    R busy = probeRecord();
    busy.download->probeCPU = R::CPUUsage{91.6, 100};
    // As the probe engine records them.
    busy.warnings = {"Upload não medido: O servidor respondeu 500 (erro interno do servidor)",
                     "A CPU do PC do Probe ficou em 92% em média: o PC do outro lado pode ser o gargalo."};
    LANResultSections sections(busy, std::nullopt, false);
    int told = 0;
    for (const auto& text : textsOf(sections)) told += text.count(QStringLiteral("CPU do PC do Probe"));
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(only<ProbeCPUNotice>(sections));
    EXPECT_TRUE(only<ProbeCPUNotice>(sections)->messageLabel()->text().startsWith("A CPU do PC do Probe ficou em 92%"));
    auto* summary = sections.findChild<SpeedSummaryCard*>();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->warningCount(), 1);
    EXPECT_TRUE(shows(*summary, "Upload não medido: o servidor respondeu 500 (erro interno do servidor)"));

    // Below the notice's bound the warning, if a record has one, stays listed.
    R calm = busy;
    calm.download->probeCPU = R::CPUUsage{80, 90};
    calm.upload->probeCPU.reset();
    LANResultSections quiet(calm, std::nullopt, false);
    EXPECT_EQ(countOf<ProbeCPUNotice>(quiet), 0);
    EXPECT_EQ(quiet.findChild<SpeedSummaryCard*>()->warningCount(), 2);
}

// One figure, one rounding: the share of the link, the retransmissions and
// the UDP loss read alike in the paragraph, on the bars and in the cards.
TEST(LANResultSections, AFigureReadsTheSameWhereverItStands) {
    R r = probeRecord();
    r.udpUpload->sent = 52'000;
    r.udpUpload->lost = 780;  // 1,5 %: one decimal or two?
    LANResultSections sections(r, std::nullopt, false);
    const QString all = textsOf(sections).join(QStringLiteral("\n"));
    auto count = [&](const std::string& text) { return all.count(QString::fromStdString(text)); };
    // 941,2 of 1 Gbps: on the bar and in the sentence (paragraph and card).
    EXPECT_EQ(count("941 Mbps · 94,1%"), 1);
    EXPECT_EQ(count("Isso é 94,1% do link"), 2);
    EXPECT_EQ(count("Isso é 94% "), 0);
    // 12 of 80.000 segments: the card's row and the paragraph.
    EXPECT_EQ(count("0,015%"), 2) << all.toStdString();
    EXPECT_EQ(count("0,02%"), 0);
    // 780 of 52.000 UDP packets.
    EXPECT_EQ(count("1,50% (780 de 52.000)"), 1);
    EXPECT_EQ(count("perda de até 1,50%"), 2) << "the paragraph and the UDP card's sentence";
    EXPECT_EQ(count("1,5%"), 0);
}

// A wrapped line is drawn inside its label: none is wider than the label
// the card gives it, where the card's edge would cut it ("… · medid" at 480
// and 900 px). Lines are broken as the label breaks them; each is measured
// as it is drawn (with equal-width digits where the label asks for them).
TEST(LANResultSections, NoWrappedLineOfTheQualityCardsRunsPastItsEdge) {
    R r = probeRecord();
    r.download->tcp = R::TCPStats{R::Side::probe, 12, std::nullopt, 80'000, std::nullopt, 0.4, 0.9};
    QStringList cut;
    for (int width = 260; width <= 640; width += 4) {
        for (QWidget* card :
             {static_cast<QWidget*>(new TCPRetransmissionsCard(r)), static_cast<QWidget*>(new UDPQualityCard(r))}) {
            ViewHost host(card, width);
            host.layOut();
            for (auto* label : card->findChildren<TextLabel*>()) {
                if (label->maxLines() == 1 || !label->isVisibleTo(&host.window())) continue;
                const QFont font = label->labelFont();
                QTextLayout layout(label->text(), font);
                QTextOption option;
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(label->width());
                    QString piece = label->text().mid(line.textStart(), line.textLength());
                    while (piece.endsWith(u' ')) piece.chop(1);
                    const double drawn = label->tabularDigits() ? TabularText::width(piece, font)
                                                                : QFontMetricsF(font).horizontalAdvance(piece);
                    if (drawn > label->width() + 0.5)
                        cut << QString("%1: “%2” %3 px in %4")
                                   .arg(width)
                                   .arg(WordJoin::plain(piece).right(24))
                                   .arg(drawn)
                                   .arg(label->width());
                }
                layout.endLayout();
            }
        }
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
}

TEST(LANResultSections, BufferbloatCardTextsFitTheirRow) {
    for (int width : {480, 700, 900, 1400}) {
        auto* sections = new LANResultSections(probeRecord(), std::nullopt, false);
        ViewHost host(sections, width);
        host.shoot(folder, QString("sections-%1").arg(width), Appearance::light);
        QWidget* card = nullptr;
        for (auto* w : sections->findChildren<QWidget*>())
            if (dynamic_cast<BufferbloatCard*>(w)) card = w;
        ASSERT_TRUE(card);
        const auto labels = card->findChildren<TextLabel*>();
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const TextLabel* a = labels[i];
            if (!a->isVisibleTo(card)) continue;
            const QRect ra(a->mapTo(card, QPoint(0, 0)), a->size());
            EXPECT_TRUE(card->rect().contains(ra)) << width << " " << a->text().toStdString();
            if (a->hasHeightForWidth())
                EXPECT_GE(a->height(), a->heightForWidth(a->width())) << width << " " << a->text().toStdString();
            for (qsizetype j = i + 1; j < labels.size(); ++j) {
                const TextLabel* b = labels[j];
                if (!b->isVisibleTo(card)) continue;
                EXPECT_FALSE(ra.intersects(QRect(b->mapTo(card, QPoint(0, 0)), b->size())))
                    << width << ": " << a->text().toStdString() << " / " << b->text().toStdString();
            }
        }
    }
}

// The Download and Upload headings of the LAN results read in their hues, on
// the card in both appearances (2.9:1 and 3.8:1 before).
TEST(ResultText, DirectionHeadingsReadInBothAppearances) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget window;
        Theme::apply(window, appearance);
        auto* column = new QVBoxLayout(&window);
        auto* card = new Card(QStringLiteral("Uso do link"));
        std::vector<TextLabel*> titles;
        for (auto d : {SpeedDirection::download, SpeedDirection::upload}) {
            QWidget* heading = detail::ResultText::directionLabel(
                d == SpeedDirection::download ? QStringLiteral("Download") : QStringLiteral("Upload"), d,
                Typography::font(TextStyle::callout, QFont::DemiBold), card);
            card->addContent(heading);
            titles.push_back(heading->findChild<TextLabel*>());
        }
        column->addWidget(card);
        window.resize(360, 160);
        window.show();
        QCoreApplication::processEvents();
        const QImage image = renderSharp(window);
        for (TextLabel* title : titles) {
            ASSERT_TRUE(title);
            const TextInk ink = textInk(image, sharpRect(title, &window));
            EXPECT_GE(ink.contrast, 4.5) << title->text().toStdString() << ", "
                                         << (appearance == Appearance::dark ? "dark" : "light") << ": "
                                         << ink.ink.name().toStdString() << " on "
                                         << ink.background.name().toStdString();
        }
    }
}

TEST(LinkUsageCard, BarsMarkAndSentences) {
    const R r = probeRecord();  // 941,2 and 937,8 Mbps of 1 Gbps, MTU 1500
    auto* view = new LinkUsageCard(r);
    ViewHost host(view, 640);
    host.layOut();
    LinkUsageCard& card = *view;
    auto* down = card.bar(SpeedDirection::download);
    auto* up = card.bar(SpeedDirection::upload);
    ASSERT_TRUE(down && up);
    EXPECT_NEAR(*down->mark(), 1448.0 / 1538.0, 1e-12);
    EXPECT_NEAR(*down->markX(), down->width() * 1448.0 / 1538.0 - 1, 1e-9);
    EXPECT_EQ(down->markView()->toolTip(), "Máximo prático do TCP: 94,1%");
    EXPECT_NEAR(down->fill(), 0.941236, 1e-9);
    EXPECT_TRUE(shows(card, "941 Mbps · 94,1%")) << textsOf(card).join("|").toStdString();
    EXPECT_TRUE(shows(card, "link de 1 Gbps"));
    EXPECT_EQ(card.message()->text(),
              "Isso é 94,1% do link, praticamente o máximo do TCP (94,1% com MTU 1500): o "
              "cabeamento e o switch estão entregando tudo.");
    EXPECT_TRUE(shows(card, LinkUsageCard::footnote));
    host.shootBoth(folder, "link-usage");

    // The probe's link is the narrower one.
    R slow = probeRecord();
    slow.interface.linkSpeedBitsPerSecond = 2'500'000'000ull;
    slow.download->mbps = 2400;  // above 105 % of 1 Gbps: no bar
    LinkUsageCard narrow(slow);
    EXPECT_TRUE(shows(narrow, "link de 1 Gbps (o do PC do Probe, o menor dos dois)"));
    EXPECT_FALSE(narrow.bar(SpeedDirection::download));
    ASSERT_TRUE(narrow.bar(SpeedDirection::upload));
    ASSERT_TRUE(narrow.message());
    EXPECT_EQ(WordJoin::plain(narrow.message()->text()),
              "A velocidade medida passa da taxa informada para o link (1 Gbps): essa taxa não é a capacidade real, "
              "então não dá para calcular o percentual.");

    // A virtual card's nominal 10 Gbps under 29,7 Gbps: no bar, and the card
    // says why instead of standing empty.
    R veth = probeRecord();
    veth.interface.linkSpeedBitsPerSecond = 10'000'000'000ull;
    veth.probe->interfaces[0].linkMbps.reset();
    veth.download->mbps = 29'700;
    veth.upload->mbps = 49'900;
    LinkUsageCard nominal(veth);
    EXPECT_FALSE(nominal.bar(SpeedDirection::download));
    EXPECT_FALSE(nominal.bar(SpeedDirection::upload));
    ASSERT_TRUE(nominal.message());
    EXPECT_TRUE(WordJoin::plain(nominal.message()->text())
                    .startsWith("A velocidade medida passa da taxa informada "
                                "para o link (10 Gbps)"));
    EXPECT_FALSE(textsOf(nominal).join("|").contains("do link,")) << "no share of it anywhere";

    R full = probeRecord();
    full.download->mbps = 1030;  // 103 %: a full bar, the figure still printed
    full.interface.mtu = 9000;
    LinkUsageCard jumbo(full);
    EXPECT_EQ(jumbo.bar(SpeedDirection::download)->fill(), 1.0);
    EXPECT_TRUE(shows(jumbo, "1,03 Gbps · 103,0%")) << textsOf(jumbo).join("|").toStdString();
    EXPECT_NEAR(*jumbo.bar(SpeedDirection::download)->mark(), 8948.0 / 9038.0, 1e-12);
    for (std::int64_t small : {500, 576}) {
        R r576 = probeRecord();
        r576.interface.mtu = small;
        EXPECT_NEAR(LinkUsageCard::maximumFraction(r576), 524.0 / 614.0, 1e-12);
    }
}

TEST(LinkUsageCard, WithoutAUsableLink) {
    R unknown = probeRecord();
    unknown.interface.linkSpeedBitsPerSecond.reset();
    for (auto& i : unknown.probe->interfaces) i.linkMbps.reset();
    auto* view = new LinkUsageCard(unknown);
    ViewHost host(view, 640);
    LinkUsageCard& none = *view;
    EXPECT_FALSE(none.accessory());
    EXPECT_EQ(none.message()->text(),
              "O sistema não informou a velocidade do link desta interface, então não dá para "
              "calcular o percentual.");
    EXPECT_FALSE(none.bar(SpeedDirection::download));
    host.shootBoth(folder, "link-usage-unknown");

    R wifiProbe = probeRecord();
    for (auto& i : wifiProbe.probe->interfaces) i.kind = Kind::wifi;
    LinkUsageCard wifi(wifiProbe);
    EXPECT_EQ(WordJoin::plain(wifi.message()->text()),
              "O PC do Probe está no Wi-Fi: a taxa do rádio varia o tempo todo e não serve de "
              "referência para o percentual.");
    EXPECT_FALSE(wifi.accessory());

    // A link too large for a 64-bit count of bits is no link at all.
    R huge = unknown;
    huge.probe->interfaces[0].linkMbps = 1e14;
    EXPECT_FALSE(LinkUsageCard(huge).accessory());
    EXPECT_EQ(ProbePeerCard::linkText(huge.probe->interfaces[0]), "cabo");
}

TEST(TCPRetransmissionsCard, GradesRowsAndInterpretation) {
    auto withWorst = [](double percent, bool wifi) {
        R r = probeRecord();
        r.download->tcp = R::TCPStats{R::Side::probe, static_cast<std::uint64_t>(percent * 1000),
                                      std::nullopt,   100'000,
                                      std::nullopt,   std::nullopt,
                                      std::nullopt};
        r.upload->tcp.reset();
        if (wifi) r.interface.kind = InterfaceKind::wifi;
        return r;
    };
    const struct {
        double worst;
        bool wifi;
        Quality grade;
        const char* badge;
        const char* sentence;
    } cases[] = {
        {0, false, Quality::excellent, "nenhuma",
         "Nenhum segmento precisou ser reenviado: o caminho entregou tudo de primeira."},
        {0.1, false, Quality::good, "baixas", "Poucas retransmissões: normal quando o TCP leva o link ao limite."},
        {0.11, false, Quality::poor, "investigar",
         "Acima de 0,1% no cabo: vale investigar cabo, conectores e portas do switch (troque o cabo e repita o "
         "teste)."},
        {0.5, true, Quality::good, "baixas", "Poucas retransmissões: normal quando o TCP leva o link ao limite."},
        {0.5, false, Quality::poor, "investigar", nullptr},
        {2, true, Quality::poor, "investigar",
         "No Wi-Fi, retransmissões vêm de interferência, sinal fraco ou fila no rádio; compare com um teste pelo "
         "cabo."},
    };
    for (const auto& c : cases) {
        const R r = withWorst(c.worst, c.wifi);
        TCPRetransmissionsCard card(r);
        ASSERT_TRUE(card.badge()) << c.worst;
        EXPECT_EQ(card.badge()->quality(), c.grade) << c.worst;
        EXPECT_EQ(card.badge()->text(), c.badge) << c.worst;
        if (c.sentence) EXPECT_TRUE(shows(card, c.sentence)) << c.worst;
        EXPECT_EQ(card.value(SpeedDirection::upload), "—");
        EXPECT_EQ(card.detailText(SpeedDirection::upload), "sem estatísticas TCP");
    }

    // 2,5 Gbps here, 1 Gbps at the probe, 0,4 %: both sentences.
    R mismatch = withWorst(0.4, false);
    mismatch.interface.linkSpeedBitsPerSecond = 2'500'000'000ull;
    EXPECT_EQ(TCPRetransmissionsCard::interpretation(mismatch),
              "Acima de 0,1% no cabo: vale investigar cabo, conectores e portas do switch (troque o cabo e repita o "
              "teste). Os links têm velocidades diferentes (2,5 Gbps aqui, 1 Gbps no PC): o switch descarta o excesso "
              "do lado mais rápido, e isso também gera retransmissões.");
    R equal = withWorst(0.4, false);
    EXPECT_EQ(TCPRetransmissionsCard::interpretation(equal).find("Os links"), std::string::npos);

    const R r = probeRecord();
    TCPRetransmissionsCard card(r);
    EXPECT_EQ(card.value(SpeedDirection::download), "0,015%");
    EXPECT_EQ(WordJoin::plain(card.detailText(SpeedDirection::download)),
              "12 segmentos reenviados de 80.000 · RTT TCP médio < 1 ms (mín. < 1 ms) · medido no PC do Probe");
    EXPECT_EQ(WordJoin::plain(card.detailText(SpeedDirection::upload)),
              "3 segmentos reenviados de 81.000 · RTT TCP médio 1,8 ms (mín. < 1 ms) · medido neste computador");
    EXPECT_TRUE(shows(card, "Download (Probe → computador)"));
    EXPECT_TRUE(shows(card, "Upload (computador → Probe)"));
    EXPECT_TRUE(shows(card, TCPRetransmissionsCard::footnote()));
    EXPECT_EQ(TCPRetransmissionsCard::footnote(),
              "Quem envia é quem retransmite: no download, o PC do Probe (estatísticas TCP do sistema dele); no "
              "upload, este computador (TCP_INFO). Critério prático no cabo: até 0,1% dos segmentos; no Wi-Fi, até "
              "1% (estimativa).");
    EXPECT_EQ(countOf<QualityDot>(card), 2);
    ViewHost host(new TCPRetransmissionsCard(mismatch), 520);
    host.shootBoth(folder, "tcp-retransmissions");

    // Counters: bytes only, nothing, a huge count; no transfer; a probe-to-probe test.
    R::Transfer t = testing::transfer(100, 1000, 1);
    t.tcp = R::TCPStats{R::Side::probe, std::nullopt, 17376, std::nullopt, 115840000, std::nullopt, std::nullopt};
    EXPECT_EQ(TCPRetransmissionsCard::detail(t), "17 kB reenviados · medido no PC do Probe");
    t.tcp = R::TCPStats{R::Side::origin, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt,    std::nullopt, std::nullopt};
    EXPECT_EQ(TCPRetransmissionsCard::detail(t), "o sistema não informou · medido na origem");
    t.tcp->source = R::Side::probe;
    EXPECT_EQ(TCPRetransmissionsCard::detail(t), "o sistema do Probe não informou · medido no PC do Probe");
    t.tcp->retransmitPackets = ~0ull;
    EXPECT_EQ(TCPRetransmissionsCard::detail(t),
              "9.223.372.036.854.775.807 segmentos reenviados · medido no PC do Probe");
    EXPECT_EQ(TCPRetransmissionsCard::detail(std::nullopt), "não medido");
    t.tcp->retransmitPackets = 1;
    t.tcp->sentPackets = 14467;
    EXPECT_EQ(TCPRetransmissionsCard::detail(t), "1 segmento reenviado de 14.467 · medido no PC do Probe");

    R none = probeRecord();
    none.download->tcp.reset();
    none.upload->tcp.reset();
    TCPRetransmissionsCard empty(none);
    EXPECT_FALSE(empty.badge());
    EXPECT_TRUE(shows(empty, "Sem estatísticas de retransmissão neste teste."));

    TCPRetransmissionsCard peer(testing::fullRecord());
    EXPECT_TRUE(shows(peer, "Download (destino → origem)"));
    EXPECT_TRUE(shows(peer, "Upload (origem → destino)"));
}

TEST(UDPQualityCard, ColumnsBadgeAndSentence) {
    const R r = probeRecord();
    UDPQualityCard card(r);
    ASSERT_TRUE(card.badge());
    EXPECT_EQ(card.badge()->quality(), std::min(*r.udpUpload->quality(), *r.udpDownload->quality()));
    for (auto d : allSpeedDirections) {
        ASSERT_TRUE(card.column(d));
        EXPECT_EQ(card.rowCount(d), 5);
    }
    EXPECT_TRUE(shows(*card.column(SpeedDirection::upload), "computador → Probe"));
    EXPECT_TRUE(shows(*card.column(SpeedDirection::download), "Probe → computador"));
    EXPECT_TRUE(shows(card, "0,02% (10 de 52.000)")) << textsOf(card).join("|").toStdString();
    EXPECT_TRUE(shows(card, "99,8 Mbps de 100 Mbps pedidos, 1.200 bytes"));
    EXPECT_TRUE(shows(card, UDPQualityCard::footnote));
    bool sentence = false;
    for (const auto& t : textsOf(card)) sentence = sentence || t.startsWith("UDP a 100 Mbps: jitter até");
    EXPECT_TRUE(sentence);
    ViewHost host(new UDPQualityCard(r), 560);
    host.shootBoth(folder, "udp-quality");

    R off = probeRecord();
    off.udpUpload.reset();
    off.udpDownload.reset();
    UDPQualityCard notDone(off);
    EXPECT_FALSE(notDone.badge());
    EXPECT_TRUE(shows(notDone, UDPQualityCard::notDone));
    EXPECT_TRUE(shows(notDone, UDPQualityCard::footnote));

    R one = probeRecord();
    one.udpDownload.reset();
    UDPQualityCard single(one);
    EXPECT_EQ(single.badge()->quality(), *one.udpUpload->quality());
    EXPECT_TRUE(shows(*single.column(SpeedDirection::download), "não medido"));

    R::UDPQuality nothing;
    nothing.requestedMbps = 50;
    nothing.packetSize = 1200;
    EXPECT_EQ(UDPQualityCard::lossText(nothing), "— (0 de 0)");
    EXPECT_EQ(UDPQualityCard::rateText(nothing), "50,0 Mbps pedidos, 1.200 bytes");
}

TEST(ProbePeerCard, RowsOfTheFarPC) {
    const R r = probeRecord();
    ProbePeerCard card(*r.probe);
    using Row = ProbePeerCard::Row;
    const std::vector<Row> expected{
        {"Nome", "Sala"},
        {"Sistema", "Windows 11 Pro 24H2 (26100)"},
        {"Kestrava Probe", "versão 1.0.0"},
        {"Processador", "Ryzen · 8 núcleos lógicos"},
        {"Placa", "Intel I225"},
        {"Link", "1 Gbps · cabo"},
        {"IP", "192.168.0.20/24", true},
        {"MAC", "AA:BB:CC:DD:EE:FF", true},
        {"Outras placas", "Ethernet 2 192.168.15.20"},
    };
    EXPECT_EQ(ProbePeerCard::rows(*r.probe), expected);
    ASSERT_EQ(card.rowViews().size(), expected.size());
    EXPECT_TRUE(card.rowViews()[6]->copyButton());
    EXPECT_TRUE(shows(card, "Sala"));
    ViewHost host(new ProbePeerCard(*r.probe), 560);
    host.shootBoth(folder, "peer-card");

    R::ProbeInfo bare;
    bare.cpuCount = 8;
    EXPECT_EQ(
        ProbePeerCard::rows(bare),
        (std::vector<Row>{
            {"Nome", "PC do Probe"}, {"Sistema", "—"}, {"Kestrava Probe", "—"}, {"Processador", "8 núcleos lógicos"}}));
    R::ProbeInfo down = *r.probe;
    down.interfaces[1].up = false;
    down.interfaces[0].prefix.reset();
    down.interfaces[0].kind.reset();
    down.interfaces[0].linkMbps.reset();
    const auto rows = ProbePeerCard::rows(down);
    EXPECT_EQ(rows.back(), (Row{"MAC", "AA:BB:CC:DD:EE:FF", true}));
    EXPECT_EQ(rows[5], (Row{"Link", "não informado"}));
    EXPECT_EQ(rows[6], (Row{"IP", "192.168.0.20", true}));
    // Each kind the probe names reads as a whole phrase (a virtual card, a
    // bridge or a tunnel is "other").
    for (const auto& [kind, mbps, text] : std::vector<std::tuple<Kind, double, std::string>>{
             {Kind::ethernet, 1000, "1 Gbps · cabo"},
             {Kind::wifi, 0, "Wi-Fi (taxa do rádio)"},
             {Kind::other, 10'000, "10 Gbps · nem cabo nem Wi-Fi"},
             {Kind::other, 0, "nem cabo nem Wi-Fi"},
         }) {
        auto facing = r.probe->interfaces[0];
        facing.kind = kind;
        facing.linkMbps = mbps;
        EXPECT_EQ(ProbePeerCard::linkText(facing), text);
    }

    // Names and systems from the network are plain text, and long ones are cut.
    R::ProbeInfo markup = *r.probe;
    markup.name = "<b>x</b><img src=x>";
    markup.os = std::string(5000, 'W');
    ProbePeerCard literal(markup);
    EXPECT_EQ(literal.rowViews()[0]->valueLabel()->text(), "<b>x</b><img src=x>");
    EXPECT_EQ(literal.rowViews()[0]->valueLabel()->textFormat(), Qt::PlainText);
    EXPECT_LE(literal.rowViews()[1]->valueLabel()->text().size(), 60);
    ViewHost markupHost(new ProbePeerCard(markup), 560);
    markupHost.layOut();
    EXPECT_LE(markupHost.window().width(), 560);
    markupHost.shootBoth(folder, "peer-card-markup");

    // A long name on a narrow card is cut with "…" where the row ends, not clipped at the edge.
    R::ProbeInfo longName = *r.probe;
    longName.name = "Servidor de arquivos do segundo andar da sala de reuniões";
    auto* narrow = new ProbePeerCard(longName);
    ViewHost narrowHost(narrow, 320);
    narrowHost.layOut();
    QLabel* name = narrow->rowViews()[0]->valueLabel();
    EXPECT_TRUE(name->text().endsWith(QStringLiteral("…"))) << name->text().toStdString();
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width());
    EXPECT_EQ(name->toolTip().toStdString(), *longName.name);
    narrowHost.shootBoth(folder, "peer-card-long-name");
}

}  // namespace
}  // namespace kestrava::test
