#include "DesignSystem/Card.hpp"
#include "DesignSystem/Charts/ChartPainter.hpp"
#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/KeyValueRow.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/SpeedGauge.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Views/Speed/BufferbloatCard.hpp"
#include "SpeedTest/Views/Speed/CommonDetails.hpp"
#include "SpeedTest/Views/Speed/ComparisonRow.hpp"
#include "SpeedTest/Views/Speed/InternetDetailsCard.hpp"
#include "SpeedTest/Views/Speed/LANDetailsCard.hpp"
#include "SpeedTest/Views/Speed/MethodNote.hpp"
#include "SpeedTest/Views/Speed/SpeedFixtures.hpp"
#include "SpeedTest/Views/Speed/SpeedHeroCard.hpp"
#include "SpeedTest/Views/Speed/SpeedMetricsGrid.hpp"
#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"
#include "SpeedTest/Views/Speed/SpeedSummaryCard.hpp"
#include "SpeedTest/Views/Speed/ThroughputChart.hpp"
#include "SpeedTest/Views/Speed/ViewSupport.hpp"
#include "SpeedTest/Views/Speed/WordJoin.hpp"
#include "Support/FormattedUnits.hpp"
#include "Support/Qt/OffscreenRender.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <set>

namespace kestrava::test {
namespace {

namespace fx = testing::speed;
using R = SpeedTestResult;

std::vector<PhaseSteps::Step> probeSteps() {
    return {{"connecting", "Conexão", "network", Theme::mark(DS::Metric::signal)},
            {"latency", "Latência", "timer", Theme::mark(DS::Metric::latency)},
            {"download", "Download", "arrow.down.circle.fill", Theme::mark(DS::Metric::download)},
            {"upload", "Upload", "arrow.up.circle.fill", Theme::mark(DS::Metric::upload)},
            {"udp", "UDP", "waveform", Theme::mark(DS::Metric::jitter)}};
}

SpeedProgress progress(SpeedPhase phase, double t, double mbps, std::uint64_t bytes, int connections) {
    SpeedProgress p;
    p.phase = phase;
    p.testElapsed = t;
    p.phaseElapsed = t;
    p.mbps = mbps;
    p.windowMbps = mbps;
    p.bytes = bytes;
    p.connections = connections;
    p.latencyMs = 2.4;
    return p;
}

// A screen-like host: the hero card and the grid in a plain window.
struct Host {
    QWidget window;
    SpeedStartButton* button;
    SpeedHeroCard* hero;
    SpeedMetricsGrid* grid;
    bool started = false, stopped = false;
    Host() {
        auto* column = new QVBoxLayout(&window);
        button = new SpeedStartButton(
            "Iniciar teste", QColor(10, 132, 255), [this] { started = true; }, [this] { stopped = true; });
        hero = new SpeedHeroCard(probeSteps(), button, &window);
        grid = new SpeedMetricsGrid("Fast.com", &window);
        column->addWidget(hero);
        column->addWidget(grid);
        column->addStretch(1);
    }
    void show(const LiveSpeedState& live, bool running, const std::optional<R>& result) {
        button->setState(running, false);
        hero->apply(live, running, result, 1000, "pronto para testar");
        NetworkContext context;
        context.kind = InterfaceKind::ethernet;
        context.linkSpeedBitsPerSecond = 1'000'000'000;
        grid->setFigures(running || !result ? SpeedFigures(live, SpeedTestKind::lan, context) : SpeedFigures(*result));
    }
};

std::vector<QString> axisLabels(ThroughputChart& chart, bool x) {
    const ChartPainter painter(chart.content(), chart.palette());
    const auto layout = painter.layout(QRectF(chart.rect()));
    std::vector<QString> out;
    for (const auto& t : x ? layout.xTicks : layout.yTicks) out.push_back(t.label);
    return out;
}

// With the chart under the dial, no empty band opens between the ring and
// the chart's title.
TEST(SpeedHeroCard, StackedTheChartFollowsTheRingClosely) {
    Host host;
    LiveSpeedState live;
    host.show(live, false, fx::internet());
    const QImage image = renderView(host.window, "hero-stacked", Appearance::light, {600, 1100});
    auto* holder = host.hero->gaugeHolder();
    auto* title = host.hero->chartTitle();
    ASSERT_LT(title->mapTo(&host.window, QPoint()).y(), holder->mapTo(&host.window, QPoint()).y() + 1000);
    ASSERT_GT(title->mapTo(&host.window, QPoint()).y(), holder->mapTo(&host.window, QPoint()).y() + 100)
        << "the chart sits under the dial";
    const int titleTop = title->mapTo(&host.window, QPoint()).y();
    const QPoint holderAt = holder->mapTo(&host.window, QPoint());
    const QColor card = image.pixelColor(host.hero->mapTo(&host.window, QPoint()).x() + 24, titleTop - 3);
    int lastDrawn = holderAt.y();
    for (int y = titleTop - 1; y > holderAt.y(); --y) {
        bool drawn = false;
        for (int x = holderAt.x(); x < holderAt.x() + holder->width() && !drawn; ++x) {
            const QColor c = image.pixelColor(x, y);
            drawn =
                std::abs(c.red() - card.red()) + std::abs(c.green() - card.green()) + std::abs(c.blue() - card.blue()) >
                40;
        }
        if (drawn) {
            lastDrawn = y;
            break;
        }
    }
    EXPECT_LE(titleTop - lastDrawn, 48) << "blank band of " << titleTop - lastDrawn << " px";
}

// While a test runs its status is shown whole wherever the row has room.
TEST(SpeedHeroCard, TheStatusUsesTheRoomBesideTheSteps) {
    for (const int width : {720, 1000, 1400}) {
        Host host;
        LiveSpeedState live;
        live.apply(SpeedEvent::phase(SpeedPhase::download));
        live.apply(SpeedEvent::status("Medindo o download (Probe → computador)…"));
        host.show(live, true, std::nullopt);
        renderView(host.window, QStringLiteral("hero-status-%1").arg(width), Appearance::light, {width, 900});
        const auto status = host.hero->findChildren<TextLabel*>();
        TextLabel* shown = nullptr;
        for (auto* label : status)
            if (label->text().startsWith(QStringLiteral("Medindo o download"))) shown = label;
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->isTruncated(shown->width())) << width << ": " << shown->width() << " px";
    }
}

TEST(SpeedHeroCard, EachPhaseInLightAndDark) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        Host host;
        LiveSpeedState live;
        host.show(live, false, std::nullopt);
        auto image = renderView(host.window, "hero-before", appearance, {1000, 760});
        EXPECT_TRUE(host.hero->gauge()->face().accessibilityLabel.starts_with("Download"));
        EXPECT_EQ(host.hero->content().gauge.caption, "pronto para testar");
        EXPECT_EQ(host.hero->footer()->text(), "O gráfico mostra a vazão de cada segundo durante o teste.");
        EXPECT_EQ(host.hero->chartTitle()->text(), "Vazão");
        EXPECT_EQ(axisLabels(*host.hero->chart(), false), (std::vector<QString>{"0", "25", "50", "75", "100"}));
        EXPECT_EQ(axisLabels(*host.hero->chart(), true).front(), "0 s");
        EXPECT_EQ(host.button->text(), "Iniciar teste");
        EXPECT_EQ(host.grid->tiles().size(), 6u);

        live.apply(SpeedEvent::phase(SpeedPhase::connecting));
        live.apply(SpeedEvent::status("Conectando ao Probe…"));
        live.apply(SpeedEvent::probeInfo(fx::probe(R::ProbeInfo::NetworkInterface::Kind::ethernet, 1000)));
        live.apply(SpeedEvent::phase(SpeedPhase::latency));
        live.apply(SpeedEvent::idleLatency(R::IdleLatency{0.42, 0.5, 0.08, 50, std::nullopt}));
        live.apply(SpeedEvent::phase(SpeedPhase::download));
        for (int s = 1; s <= 8; ++s)
            live.apply(SpeedEvent::progress(
                progress(SpeedPhase::download, s, 900 + 5 * s, static_cast<std::uint64_t>(s) * 115'000'000, 4)));
        host.show(live, true, std::nullopt);
        image = renderView(host.window, "hero-download", appearance, {1000, 900});
        EXPECT_EQ(host.hero->content().gauge.title, "Download");
        EXPECT_EQ(host.hero->content().gauge.caption, "4 conexões");
        EXPECT_TRUE(host.hero->footer()->text().startsWith("4 conexões · 920 MB · "))
            << host.hero->footer()->text().toStdString();
        EXPECT_EQ(host.hero->chartTitle()->text(), "Vazão ao vivo");
        EXPECT_EQ(host.hero->content().currentStep, "download");
        EXPECT_EQ(host.button->text(), "Parar");
        EXPECT_EQ(host.button->toolTip(), "Parar o teste (Ctrl+R)");
        EXPECT_EQ(host.grid->tiles().size(), 9u);
        // The download curve is drawn, the red stop button is.
        const QRect chartRect(host.hero->chart()->mapTo(&host.window, QPoint(0, 0)), host.hero->chart()->size());
        EXPECT_GT(countNear(image, chartRect, Theme::mark(DS::Metric::download), 40), 30);
        const QRect buttonRect(host.button->mapTo(&host.window, QPoint(0, 0)), host.button->size());
        EXPECT_GT(countNear(image, buttonRect, Theme::mark(QualityStyle::color(Quality::critical)), 40), 100);
        const auto y = axisLabels(*host.hero->chart(), false);
        // 1,15 × 940 Mbps reaches past 1000: labels and unit in Gbps, one number of decimals.
        EXPECT_EQ(y, (std::vector<QString>{"0,00", "0,25", "0,50", "0,75", "1,00"}));
        EXPECT_EQ(host.hero->chart()->content().y.unit, "Gbps");
        EXPECT_TRUE(host.hero->chart()->content().x.scale.timeSteps);

        live.apply(SpeedEvent::transfer(SpeedDirection::download, fx::probeWired().download.value()));
        live.apply(SpeedEvent::phase(SpeedPhase::upload));
        for (int s = 9; s <= 16; ++s)
            live.apply(SpeedEvent::progress(progress(SpeedPhase::upload, s, 930, 100'000'000, 4)));
        live.apply(SpeedEvent::transfer(SpeedDirection::upload, fx::probeWired().upload.value()));
        live.apply(SpeedEvent::phase(SpeedPhase::udp));
        live.apply(
            SpeedEvent::udpProgress(UDPLiveProgress{SpeedDirection::download, 99.5, 4200, std::nullopt, std::nullopt}));
        host.show(live, true, std::nullopt);
        renderView(host.window, "hero-udp", appearance, {1000, 900});
        EXPECT_EQ(host.hero->content().gauge.title, "UDP ↓");
        EXPECT_EQ(host.hero->content().gauge.caption, "Probe → computador");
        EXPECT_TRUE(host.hero->footer()->text().startsWith("UDP Probe → computador · 4.200 pacotes · "));

        live.apply(SpeedEvent::phase(SpeedPhase::done));
        const auto result = fx::probeWired();
        host.show(live, false, result);
        image = renderView(host.window, "hero-finished", appearance, {1000, 900});
        EXPECT_EQ(host.hero->content().gauge.mbps, 941.2);
        EXPECT_EQ(host.hero->content().gauge.caption, "upload 935 Mbps");
        EXPECT_EQ(host.hero->gauge()->face().value + " " + host.hero->gauge()->face().unit, "941 Mbps");
        EXPECT_EQ(host.hero->footer()->text(), "Dados usados: 2,35 GB · duração 34 s");
        EXPECT_EQ(host.button->text(), "Iniciar teste");
        EXPECT_FALSE(host.hero->content().currentStep);

        host.show(LiveSpeedState{}, false, result);
        renderView(host.window, "hero-restored", appearance, {1000, 900});
        EXPECT_EQ(host.hero->chartTitle()->text(), "Vazão no último teste");
    }
}

TEST(SpeedHeroCard, StacksTheDialAboveTheChartWhenNarrow) {
    Host host;
    host.show(LiveSpeedState{}, false, fx::probeWired());
    renderView(host.window, "hero-narrow", Appearance::light, {520, 1200});
    EXPECT_TRUE(host.hero->isStacked());
    const QRect gauge(host.hero->gauge()->mapTo(&host.window, QPoint(0, 0)), host.hero->gauge()->size());
    const QRect chart(host.hero->chart()->mapTo(&host.window, QPoint(0, 0)), host.hero->chart()->size());
    EXPECT_LE(gauge.bottom(), chart.top());
    EXPECT_TRUE(overlaps<MetricTile>(host.window).empty());
    renderView(host.window, "hero-wide", Appearance::light, {1000, 900});
    EXPECT_FALSE(host.hero->isStacked());
}

TEST(SpeedStartButton, StopsEvenWhenStartingIsNotPossible) {
    Host host;
    host.button->setState(true, true);
    EXPECT_TRUE(host.button->isEnabled());
    host.button->click();
    EXPECT_TRUE(host.stopped);
    host.button->setState(false, true);
    EXPECT_FALSE(host.button->isEnabled());
    host.button->trigger();
    EXPECT_FALSE(host.started);
    host.button->setState(false, false);
    EXPECT_EQ(host.button->toolTip(), "Iniciar teste (Ctrl+R)");
    host.button->click();
    EXPECT_TRUE(host.started);
    for (auto name : {"stop.fill", "play.fill", "text.bubble", "list.bullet.rectangle", "info.circle", "globe.americas",
                      "exclamationmark.triangle", "equal", "arrow.up.right", "arrow.down.right",
                      "gauge.with.dots.needle.67percent", "waveform", "waveform.path", "xmark.octagon", "xmark.circle",
                      "arrow.triangle.2.circlepath", "timer", "network"})
        EXPECT_TRUE(SymbolIcon::isKnown(name)) << name;
}

// The compact "Testar" of the target card: its focus ring is taken from the
// window it is in when painting, so a window that turns dark draws the same
// light ring as one dark from the start, never the black one of its light
// days; disabled in dark, it no longer reads as available (no saturated fill,
// no white symbol).
TEST(SpeedStartButton, TheFocusRingAndTheDisabledLookFollowTheWindow) {
    const QColor lan = Theme::mark(FeatureCatalog::tint(Feature::lan));
    struct Shown {
        QColor ring;
        QColor fill;
        QColor brightest;  // of the symbol and text
    };
    auto look = [&](bool switched, bool disabled) {
        QWidget window;
        Theme::apply(window, switched ? Appearance::light : Appearance::dark);
        auto* column = new QVBoxLayout(&window);
        auto* card = new Card;
        auto* button = new SpeedStartButton(
            QStringLiteral("Testar"), lan, [] {}, [] {}, true);
        card->addContent(button);
        auto* other = new QLineEdit;
        card->addContent(other);
        column->addWidget(card);
        button->setState(false, disabled);
        window.resize(360, 160);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        if (switched) {
            Theme::apply(window, Appearance::dark);
            QCoreApplication::processEvents();
        }
        if (!disabled) button->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_GE(button->height(), 32) << "the compact button keeps its height";
        const QImage image = button->grab().toImage();
        Shown shown;
        shown.ring = image.pixelColor(0, image.height() / 2);
        shown.fill = image.pixelColor(image.width() / 2, 3);
        QColor brightest = shown.fill;
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 4; x < image.width() - 4; ++x)
                if (image.pixelColor(x, y).lightnessF() > brightest.lightnessF()) brightest = image.pixelColor(x, y);
        shown.brightest = brightest;
        return shown;
    };
    const QColor darkCard = DS::cardFill(Theme::palette(Appearance::dark));
    const Shown fromStart = look(false, false), turned = look(true, false);
    EXPECT_GE(Theme::contrast(turned.ring, darkCard), 3.0) << "ring " << turned.ring.name().toStdString();
    EXPECT_LT(colorDistance(turned.ring, fromStart.ring), 20)
        << turned.ring.name().toStdString() << " vs " << fromStart.ring.name().toStdString();
    EXPECT_GE(Theme::contrast(Qt::white, turned.fill), 4.5) << "white on " << turned.fill.name().toStdString();
    for (bool switched : {false, true}) {
        const Shown off = look(switched, true);
        EXPECT_LT(off.fill.hsvSaturationF(), 0.5) << "a disabled fill " << off.fill.name().toStdString();
        EXPECT_LT(off.brightest.lightnessF(), 0.7) << "a disabled label " << off.brightest.name().toStdString();
    }
}

// The coloured texts of the result cards, measured as drawn in both
// appearances: the bufferbloat letter, every cell of its scale (the chosen
// one white on its grade, 2.2 to 2.6:1 before) and the comparison chips on
// their own wash.
TEST(SpeedCards, ColouredTextsReadInBothAppearances) {
    const auto current = fx::probeFromWifi();
    auto previous = fx::probeWired(30);
    previous.download->mbps *= 2;
    previous.upload->mbps /= 2;
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget window;
        Theme::apply(window, appearance);
        auto* column = new QVBoxLayout(&window);
        auto* bufferbloat = new BufferbloatCard(current);
        auto* comparison = new ComparisonRow(current, previous);
        column->addWidget(bufferbloat);
        column->addWidget(comparison);
        window.resize(640, window.heightForWidth(640) > 0 ? window.heightForWidth(640) : 400);
        window.show();
        QCoreApplication::processEvents();
        const QImage image = renderSharp(window);
        const char* shade = appearance == Appearance::dark ? "dark" : "light";
        struct Text {
            std::string what;
            QRect rect;
        };
        std::vector<Text> texts;
        ASSERT_TRUE(bufferbloat->letter() && bufferbloat->strip());
        texts.push_back({"the grade letter", sharpRect(bufferbloat->letter(), &window)});
        const QRect strip = sharpRect(bufferbloat->strip(), &window);
        const int cells = 6;
        const double cell = (strip.width() - 2 * 3.0 * (cells - 1)) / cells;
        for (int i = 0; i < cells; ++i)
            texts.push_back({"scale cell " + std::to_string(i),
                             QRect(strip.left() + static_cast<int>(i * (cell + 6)) + 4, strip.top() + 2,
                                   static_cast<int>(cell) - 8, strip.height() - 4)});
        int chips = 0;
        for (const auto& chip : comparison->chips())
            for (QWidget* w : comparison->findChildren<QWidget*>())
                if (w->accessibleName() == QString::fromStdString(chip.text)) {
                    texts.push_back({chip.text, sharpRect(w, &window).adjusted(44, 4, -8, -4)});
                    ++chips;
                }
        EXPECT_GE(chips, 2);
        for (const Text& t : texts) {
            const TextInk ink = textInk(image, t.rect);
            EXPECT_GE(ink.contrast, 4.5) << t.what << ", " << shade << ": " << ink.ink.name().toStdString() << " on "
                                         << ink.background.name().toStdString();
        }
    }
}

TEST(SpeedCards, SummaryBufferbloatDetailsAndMethod) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto current = fx::probeFromWifi();
        auto previous = fx::probeWired(30);
        auto* summary = new SpeedSummaryCard(current, previous, false, &window);
        auto* bufferbloat = new BufferbloatCard(current, &window);
        auto* lan = new LANDetailsCard(current, &window);
        auto* method = new MethodNote(SpeedTestKind::lan, true, {}, &window);
        method->setExpanded(true);
        for (auto* w : std::initializer_list<QWidget*>{summary, bufferbloat, lan, method}) column->addWidget(w);
        column->addStretch(1);
        const QImage image = renderView(window, "cards-lan", appearance, {760, 1500});
        EXPECT_EQ(summary->titleLabel()->text(), "Resultado");
        EXPECT_EQ(summary->warningCount(), 1);
        ASSERT_TRUE(summary->comparison());
        EXPECT_EQ(summary->comparison()->chips().size(), 3u);
        EXPECT_EQ(summary->comparison()->chips()[0].text, "Download −55%");
        EXPECT_EQ(summary->comparison()->chips()[0].state, ComparisonChip::State::bad);
        EXPECT_EQ(bufferbloat->letter()->text(), "A");
        EXPECT_EQ(bufferbloat->titleLabel()->text(), "Latência sob carga (bufferbloat)");
        EXPECT_EQ(bufferbloat->strip()->accessibleName(), "Escala de A+ a F; nota atual A");
        const QRect letter(bufferbloat->letter()->mapTo(&window, QPoint(0, 0)), bufferbloat->letter()->size());
        // The grade's readable text variant, 4.5:1 on the card.
        EXPECT_GT(countNear(image, letter, Theme::qualityText(Quality::good, Theme::palette(appearance)), 40), 20);
        EXPECT_EQ(lan->ownRows()->rows()[0]->valueLabel()->text(), "Kestrava Probe 1.4.0");
        EXPECT_TRUE(method->text()->isVisibleTo(&window));
        EXPECT_TRUE(method->text()->text().contains("TCP_INFO"));
        EXPECT_TRUE(overlaps<KeyValueRow>(window).empty());
    }
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* none = new BufferbloatCard(fx::internetWithoutIdle(), &window);
    auto* internet = new InternetDetailsCard(fx::internet(), "Fast.com", &window);
    column->addWidget(none);
    column->addWidget(internet);
    column->addStretch(1);
    renderView(window, "cards-internet", Appearance::light, {700, 900});
    EXPECT_FALSE(none->letter());
    EXPECT_FALSE(none->accessory());
    EXPECT_EQ(internet->ownRows()->rows()[2]->valueLabel()->text(), "Campinas, BR (segundo o Fast.com)");
    // The copy button of a copyable row shows while it holds the keyboard focus.
    auto* copy = internet->ownRows()->rows()[1]->copyButton();
    ASSERT_TRUE(copy);
    window.show();
    EXPECT_FALSE(copy->isRevealed());
    copy->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(copy->isRevealed());
}

TEST(SpeedCards, OutsideTextIsNeverMarkup) {
    auto r = fx::internet();
    r.internet->isp = "<b>Operadora</b>";
    r.warnings = {"<i>cuidado</i>"};
    InternetDetailsCard details(r, "Fast.com");
    EXPECT_EQ(details.ownRows()->rows()[0]->valueLabel()->textFormat(), Qt::PlainText);
    SpeedSummaryCard summary(r, std::nullopt, true);
    EXPECT_EQ(summary.summary()->textFormat(), Qt::PlainText);
    EXPECT_EQ(summary.titleLabel()->text(), "Último teste");
    EXPECT_FALSE(summary.comparison());
}

// At every window width the tiles keep their titles and footnotes whole and
// one height: a column too narrow for a title gives way to fewer columns
// (three at 520 px cut "Latência com carga"), a long footnote takes a second
// line, in every tile alike.
TEST(SpeedMetricsGrid, TitlesAndFootnotesWholeAtEveryWidth) {
    for (const auto& record : {fx::probeWired(), fx::internet()}) {
        std::set<int> counts;
        for (int width = 360; width <= 1400; width += 20) {
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(16, 16, 16, 16);
            auto* grid = new SpeedMetricsGrid("Fast.com", &window);
            column->addWidget(grid);
            column->addStretch(1);
            grid->setFigures(SpeedFigures(record));
            window.resize(width, 900);
            window.show();
            window.layout()->activate();
            QApplication::processEvents();
            counts.insert(grid->columns());
            std::set<int> heights;
            for (auto* tile : grid->tiles()) {
                heights.insert(tile->height());
                EXPECT_FALSE(tile->titleLabel()->isTruncated(tile->titleLabel()->width()))
                    << width << ": " << tile->titleLabel()->text().toStdString();
                auto* foot = tile->footnoteLabel();
                ASSERT_TRUE(foot);
                EXPECT_FALSE(foot->isTruncated(foot->width())) << width << ": " << foot->text().toStdString();
                EXPECT_GE(foot->height(), foot->heightForWidth(foot->width())) << width;
            }
            EXPECT_EQ(heights.size(), 1u) << width << " px: tiles of " << heights.size() << " heights";
            if (width == 520) EXPECT_LT(grid->columns(), 3) << "520 px";
            if (width >= 1100) EXPECT_EQ(grid->columns(), 3) << width;
        }
        EXPECT_TRUE(counts.count(3)) << "three columns where there is room";
    }
}

// Wherever the paragraph wraps, "(Wi-" never ends a line with "Fi)" starting
// the next, nor a figure its line with the unit starting the next ("0,42" /
// "ms"), and what keeps them whole draws nothing.
TEST(SpeedCards, WordsAndFiguresStayWholeWhereTheParagraphWraps) {
    SpeedSummaryCard card(fx::probeFromWifi(), std::nullopt, false);
    const QString text = card.summary()->text();
    ASSERT_TRUE(WordJoin::plain(text).contains(QStringLiteral("(Wi-Fi)")));
    const QRegularExpression unitFirst(QStringLiteral("^(ms|Mbps|Gbps|MB|GB|bytes)\\b"));
    QStringList cuts;
    for (int width = 100; width <= 900; ++width) {
        QTextLayout layout(text, card.summary()->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);  // as a wrapping QLabel lays out
        layout.setTextOption(option);
        layout.beginLayout();
        QString previous;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const QString piece = WordJoin::plain(text.mid(line.textStart(), line.textLength())).trimmed();
            if (piece.endsWith(u'-')) cuts << QString::number(width) + ": " + piece.right(12);
            if (!previous.isEmpty() && previous.back().isDigit() && unitFirst.match(piece).hasMatch())
                cuts << QString::number(width) + ": " + previous.right(8) + " / " + piece.left(8);
            previous = piece;
        }
        layout.endLayout();
    }
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(WordJoin::plain(WordJoin::keepWhole(QStringLiteral("RTT < 1 ms (mín. 0,4 ms) · 10 de 20"))),
              QStringLiteral("RTT < 1 ms (mín. 0,4 ms) · 10 de 20"));

    auto picture = [](const QString& shown) {
        TextLabel label(shown);
        label.setLabelFont(Typography::font(TextStyle::title3));
        label.resize(label.sizeHint());
        return label.grab().toImage();
    };
    for (const QString& shown : {QStringLiteral("(Wi-Fi) e lab-pc"), QStringLiteral("ping de 0,42 ms, < 1 ms")})
        EXPECT_EQ(picture(shown), picture(WordJoin::keepWhole(shown))) << shown.toStdString();
}

// Each unit the formatter writes keeps its figure at a line end, spelt as the
// formatter spells it ("500 Kbps", "15,4 kB"), in its own text and in a sentence.
TEST(SpeedCards, EveryUnitOfTheFormatterStaysWithItsFigure) {
    for (const std::string& figure : testing::figuresOfEveryUnit())
        for (const std::string& text : {figure, "a rede deu " + figure + " e parou"}) {
            const QString kept = WordJoin::keepWhole(QString::fromStdString(text));
            for (qsizetype i = 1; i < kept.size(); ++i)
                EXPECT_FALSE(kept[i] == u' ' && kept[i - 1].isDigit()) << text << " breaks after its figure";
            EXPECT_EQ(WordJoin::plain(kept).toStdString(), text);
        }
}

}  // namespace
}  // namespace kestrava::test
