#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/StatusDot.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "LoadDashboardFixture.hpp"
#include "SaturatingProbe.hpp"
#include "SpeedTest/Load/Views/LoadChartSection.hpp"
#include "SpeedTest/Load/Views/LoadChartView.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadEventsCard.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadFailuresCard.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadKPIGrid.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadPlainTip.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadProbeSideCard.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadStatusChip.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadStatusStrip.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadTimelineCard.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava::testing {
namespace {

using State = LoadTestModel::RunState;

void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

QString tileValue(const LoadDashboard& d, std::size_t i) {
    return d.figureGrid()->tileWidgets().at(i)->valueLabel()->text();
}

std::string tileText(const LoadDashboard& d, std::size_t i) { return d.figureGrid()->tiles().at(i).value; }

// A stored run of 401 seconds, one sample a second, with a few events.
LoadRunSummary storedRun() {
    LoadRunSummary run;
    run.probe.name = "Bancada";
    run.settings = quickSettings();
    run.settings.stopOnLatency = true;
    run.settings.latencyMs = 40;
    run.referenceLatencyMs = 10;
    for (int t = 0; t <= 400; ++t) {
        LoadSample s;
        s.t = t;
        s.level = 5;
        s.active = 5;
        s.rxMbps = 20 + t % 7;
        s.txMbps = 5;
        s.echoMs = 20;
        s.echoP95Ms = 30;
        run.samples.push_back(s);
    }
    run.events = {{0, LoadEvent::Kind::info, "Conectado a Bancada."},
                  {120, LoadEvent::Kind::stable, "Estável em 5 conexões"},
                  {401, LoadEvent::Kind::info, "Fim: parado por você."}};
    run.failures.refused = 12345;
    run.probeResult = ProbeLoadResult{.peakActive = 5, .accepted = 40, .cpu = ProbeLoadResult::CPU{}};
    return run;
}

// The status strip's chips read on their own wash in both appearances, in
// each of their hues.
TEST(LoadStatusChip, TextsReadOnTheirWashInBothAppearances) {
    const std::pair<const char*, RgbColor> hues[] = {{"Sustentado: 10", QualityStyle::color(Quality::excellent)},
                                                     {"Ruptura em 20", QualityStyle::color(Quality::critical)},
                                                     {"Rede cheia: 80%", DS::Metric::download}};
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget window;
        Theme::apply(window, appearance);
        auto* column = new QVBoxLayout(&window);
        std::vector<LoadStatusChip*> chips;
        for (const auto& [text, hue] : hues) {
            auto* chip = new LoadStatusChip("checkmark.seal.fill", hue);
            chip->set(QString::fromUtf8(text), {});
            column->addWidget(chip, 0, Qt::AlignLeft);
            chips.push_back(chip);
        }
        window.resize(300, window.sizeHint().height());
        window.show();
        QCoreApplication::processEvents();
        const QImage image = test::renderSharp(window);
        for (LoadStatusChip* chip : chips) {
            const test::TextInk ink = test::textInk(image, test::sharpRect(chip->label(), &window));
            EXPECT_GE(ink.contrast, 4.5) << chip->text().toStdString() << ", "
                                         << (appearance == Appearance::dark ? "dark" : "light") << ": "
                                         << ink.ink.name().toStdString() << " on "
                                         << ink.background.name().toStdString();
        }
    }
}

TEST(LoadPlainTip, OutsideTextIsShownAsItIsNeverAsMarkup) {
    EXPECT_EQ(LoadPlainTip::of({}), QString());
    const QString tip = LoadPlainTip::of(QStringLiteral("<b>Ruptura</b> & queda"));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;Ruptura&lt;/b&gt; &amp; queda"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
}

TEST_F(DashboardFixture, IdleStoredAndReopenedRunsPickTheirSlotsAndTheWindowCutsTheCharts) {
    std::vector<LoadPanelMode> hints;
    dashboard->setIdleHintMaker([&](LoadPanelMode panel) {
        hints.push_back(panel);
        return new QLabel(QStringLiteral("dica"));
    });
    std::vector<bool> summaries;
    dashboard->setSummaryMaker([&](const LoadRunSummary& run, bool fromHistory) {
        summaries.push_back(fromHistory);
        return new QLabel(QString::fromStdString(run.probe.name.value_or("")));
    });
    window.resize(900, 900);
    window.show();
    settle();
    // Before any run: the idle hint alone, for the panel chosen.
    EXPECT_EQ(hints, std::vector<LoadPanelMode>{LoadPanelMode::normal});
    ASSERT_TRUE(dashboard->idleHint());
    EXPECT_TRUE(dashboard->idleHint()->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{dashboard->statusStrip(), dashboard->figureGrid(),
                                                      dashboard->timelineCard(), dashboard->eventsCard()})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    model->setPanelMode(LoadPanelMode::expert);
    settle();
    EXPECT_EQ(hints.back(), LoadPanelMode::expert) << "the hint follows the panel";

    // A reopened run: its summary card, then its charts and cards.
    model->showSummary(storedRun());
    settle();
    EXPECT_EQ(summaries, std::vector<bool>{true});
    ASSERT_TRUE(dashboard->summaryCard());
    EXPECT_TRUE(dashboard->summaryCard()->isVisible());
    EXPECT_FALSE(dashboard->idleHint());
    EXPECT_FALSE(dashboard->statusStrip()->isVisible()) << "strip and tiles are live only";
    EXPECT_TRUE(dashboard->timelineCard()->isVisible());
    EXPECT_EQ(dashboard->window(), LoadChartWindow::fiveMinutes);
    EXPECT_TRUE(dashboard->timelineCard()->windowButton(LoadChartWindow::fiveMinutes)->isChecked());
    EXPECT_EQ(dashboard->chartedSamples(), 301U);

    // The window buttons cut all four charts, measured back from the newest sample.
    struct Cut {
        LoadChartWindow window;
        std::size_t samples;
    };
    for (const Cut& c : std::vector<Cut>{{LoadChartWindow::oneMinute, 61},
                                         {LoadChartWindow::all, 401},
                                         {LoadChartWindow::thirtyMinutes, 401},
                                         {LoadChartWindow::fiveMinutes, 301}}) {
        dashboard->timelineCard()->windowButton(c.window)->click();
        settle();
        EXPECT_EQ(dashboard->window(), c.window);
        EXPECT_EQ(dashboard->chartedSamples(), c.samples) << rawValue(c.window);
        for (const auto w : allLoadChartWindows)
            EXPECT_EQ(dashboard->timelineCard()->windowButton(w)->isChecked(), w == c.window);
        const auto& throughput = dashboard->timelineCard()->chart(LoadTimelineCard::throughput)->model();
        EXPECT_NEAR(throughput.xLower, 401.0 - static_cast<double>(c.samples), 1e-9) << rawValue(c.window);
    }
    // The record's own limit line (reference 10 + 40) and its cards.
    const auto& latency = dashboard->timelineCard()->chart(LoadTimelineCard::latency)->model();
    ASSERT_FALSE(latency.rules.empty());
    EXPECT_EQ(latency.rules.front().value, 50);
    EXPECT_FALSE(dashboard->failuresCard()->showsNoFailures());
    EXPECT_EQ(dashboard->failuresCard()->rows().front().count, "12.345");
    ASSERT_EQ(dashboard->failuresCard()->rowWidgets().size(), 1U);
    EXPECT_EQ(dashboard->failuresCard()->rowWidgets().front()->toolTip(),
              LoadPlainTip::of(QString::fromStdString(dashboard->failuresCard()->rows().front().meaning)));
    EXPECT_TRUE(dashboard->failuresCard()->findChild<TextLabel*>("failuresHint"));
    EXPECT_FALSE(dashboard->probeSideCard()->content().showsHint);
    EXPECT_EQ(dashboard->probeSideCard()->content().rows.front().first, "Pico de abertas");
    EXPECT_EQ(dashboard->probeSideCard()->content().rows.back(),
              (std::pair<std::string, std::string>("CPU média / pico", "— / —")));
    ASSERT_EQ(dashboard->eventsCard()->rowCount(), 3U);
    ASSERT_EQ(dashboard->eventsCard()->builtRows().size(), 3U);
    auto firstText = dashboard->eventsCard()->builtRows().front()->findChild<QLabel*>("eventText");
    ASSERT_TRUE(firstText);
    EXPECT_EQ(firstText->text(), "Fim: parado por você.") << "newest first";
    EXPECT_EQ(firstText->textFormat(), Qt::PlainText);
    // Three rows fit: the list is as tall as they are, without scrolling.
    QScrollArea* list = dashboard->eventsCard()->list();
    EXPECT_LT(list->height(), LoadEventsCard::maximumListHeight);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);

    for (const Appearance ap : {Appearance::light, Appearance::dark}) {
        Theme::apply(window, ap);
        settle();
        test::saveScreenshot(dashboard->grab().toImage(), QStringLiteral("LoadDashboard"), QStringLiteral("stored-run"),
                             ap);
    }

    // Many events, one of them long and looking like markup: at most 220
    // points, scrolling, the long one wrapped and shown as it is.
    LoadRunSummary busy = storedRun();
    for (int i = 0; i < 40; ++i)
        busy.events.emplace_back(2 + i, LoadEvent::Kind::step, "Subindo para " + std::to_string(i));
    busy.events.emplace_back(3725.4, LoadEvent::Kind::warning,
                             "<b>Probe & Cia</b> uma frase longa que precisa quebrar em mais de uma linha dentro da "
                             "sua linha de eventos sem ser cortada no fim, nem à direita nem embaixo.");
    model->showSummary(busy);
    settle();
    ASSERT_EQ(dashboard->eventsCard()->rowCount(), 44U);
    EXPECT_LT(dashboard->eventsCard()->builtRows().size(), 44U) << "only the rows in view are made";
    EXPECT_EQ(list->height(), LoadEventsCard::maximumListHeight);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    auto* top = dashboard->eventsCard()->builtRows().front();
    auto* text = top->findChild<QLabel*>("eventText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().startsWith("<b>Probe & Cia</b>"));
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "wrapped, not cut";
    EXPECT_GT(text->height(), text->fontMetrics().height() * 3 / 2);
    const auto clocks = top->findChildren<TextLabel*>();
    ASSERT_FALSE(clocks.empty());
    EXPECT_EQ(clocks.front()->text(), "1:02:05");
    window.resize(520, 900);
    for (const Appearance ap : {Appearance::light, Appearance::dark}) {
        Theme::apply(window, ap);
        settle();
        test::saveScreenshot(dashboard->grab().toImage(), QStringLiteral("LoadDashboard"),
                             QStringLiteral("stored-run-narrow"), ap);
    }
}

// Two stored runs of 23 events each, reopened from the history one after the
// other, each list its own events and get their own summary card; their
// records keep the nil ids of the events made before every event had its
// own, and the two runs share one id.
TEST_F(DashboardFixture, TwoStoredRunsReopenedOneAfterTheOtherListTheirOwnEvents) {
    const Uuid shared = Uuid::random();
    auto withEvents = [&](const std::string& last) {
        LoadRunSummary run = storedRun();
        run.id = shared;
        run.events.clear();
        for (int i = 0; i < 22; ++i) {
            LoadEvent e;
            e.t = 5.0 * i;
            e.kind = LoadEvent::Kind::step;
            e.text = "Rampa: " + Fmt::integer(500 * (i + 1)) + " conexões.";
            run.events.push_back(e);
        }
        LoadEvent e;
        e.t = 115;
        e.kind = LoadEvent::Kind::breach;
        e.text = last;
        run.events.push_back(e);
        return run;
    };
    history->add(withEvents("Ainda com problema em 6.000 conexões: voltando ao último nível bom."));
    history->add(withEvents("Ponto de ruptura em 3.500 conexões: falhas acima do limite. Parando."));
    history->waitForFileWork();
    LoadHistory stored(files.path(), LoadHistory::filename, main);
    stored.loadIfNeeded();
    ASSERT_TRUE(waitFor([&] { return stored.isLoaded(); }));
    ASSERT_EQ(stored.runs().size(), 2U);
    std::vector<std::string> cards;
    dashboard->setSummaryMaker([&](const LoadRunSummary& run, bool) {
        cards.push_back(run.events.back().text);
        return new QLabel(QString::fromStdString(run.events.back().text));
    });
    window.resize(900, 900);
    window.show();
    auto topText = [&] {
        const auto rows = dashboard->eventsCard()->builtRows();
        return rows.empty() ? std::string() : rows.front()->findChild<QLabel*>("eventText")->text().toStdString();
    };
    for (const std::size_t i : {1U, 0U, 1U}) {
        const LoadRunSummary& run = stored.runs()[i];
        model->showSummary(run);
        settle();
        EXPECT_EQ(dashboard->eventsCard()->rowCount(), 23U);
        EXPECT_EQ(topText(), run.events.back().text) << "run " << i;
        ASSERT_FALSE(cards.empty());
        EXPECT_EQ(cards.back(), run.events.back().text) << "the summary card of run " << i;
        for (QWidget* row : dashboard->eventsCard()->builtRows()) {
            const std::string text = row->findChild<QLabel*>("eventText")->text().toStdString();
            EXPECT_NE(
                std::find_if(run.events.begin(), run.events.end(), [&](const LoadEvent& e) { return e.text == text; }),
                run.events.end())
                << text << " is not an event of run " << i;
        }
    }
}

TEST_F(DashboardFixture, ARealRunUpdatesStripTilesChartsAndCardsLive) {
    window.resize(1000, 1000);
    window.show();
    std::vector<std::string> titles;
    const auto strip = dashboard->statusStrip();
    startExpert(port);
    // Every state's title, as the strip shows it.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto t = strip->title()->text().toStdString();
            if (titles.empty() || titles.back() != t) titles.push_back(t);
            return model->state() == State::running && model->samples().size() >= 6 && dashboard->chartedSamples() >= 6;
        },
        60000))
        << static_cast<int>(model->state()) << " " << model->samples().size() << " "
        << (model->problem() ? model->problem()->message : std::string("no problem"));
    settle();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Medindo a latência sem carga…"), titles.end());
    EXPECT_EQ(strip->title()->text(), "Segurando em 5 conexões");
    EXPECT_EQ(strip->dotQuality(), Quality::excellent);
    EXPECT_TRUE(strip->dot()->isPulsing());
    EXPECT_TRUE(strip->detail()->text().endsWith(QString::fromStdString(" · " + model->probe()->nameAndAddress())));
    EXPECT_FALSE(strip->backgroundChip()->isVisible()) << "no background load in this run";

    // The tiles follow the last sample: five connections held, the target 5.
    ASSERT_EQ(dashboard->figureGrid()->tiles().size(), 7U);
    ASSERT_TRUE(waitFor([&] { return tileText(*dashboard, 0) == "5"; }, 20000));
    EXPECT_EQ(tileValue(*dashboard, 0), "5");
    EXPECT_EQ(dashboard->figureGrid()->tiles()[0].footnote, "alvo 5");
    EXPECT_TRUE(dashboard->figureGrid()->tiles()[0].active);
    EXPECT_EQ(dashboard->figureGrid()->tiles()[1].value, "0,0%") << "no failures: a rate of zero";
    EXPECT_EQ(dashboard->figureGrid()->tiles()[1].quality, Quality::excellent);
    ASSERT_TRUE(waitFor([&] { return model->probeCounters().has_value(); }, 20000));
    settle();
    EXPECT_FALSE(dashboard->probeSideCard()->content().showsHint);
    EXPECT_EQ(dashboard->probeSideCard()->content().rows.front().first, "Abertas agora");
    EXPECT_TRUE(dashboard->failuresCard()->showsNoFailures());
    EXPECT_FALSE(dashboard->failuresCard()->findChild<TextLabel*>("failuresHint")) << "no hint without rows";
    EXPECT_TRUE(dashboard->failuresCard()->findChild<TextLabel*>("noFailures")->isVisible());
    EXPECT_GE(dashboard->eventsCard()->rowCount(), 2U);
    // More samples reach the charts as they come.
    const std::size_t before = dashboard->chartedSamples();
    ASSERT_TRUE(waitFor([&] { return dashboard->chartedSamples() > before; }, 20000));
    EXPECT_EQ(dashboard->chartedSamples(), model->samples().size());
    dashboard->timelineCard()->windowButton(LoadChartWindow::oneMinute)->click();
    settle();
    EXPECT_EQ(dashboard->window(), LoadChartWindow::oneMinute);
    EXPECT_EQ(dashboard->chartedSamples(), visibleSamples(model->samples(), LoadChartWindow::oneMinute).size());

    // Five seconds held: the level counts as sustained, and the strip says so.
    ASSERT_TRUE(waitFor([&] { return model->maxStableLevel().has_value(); }, 30000));
    settle();
    EXPECT_TRUE(strip->stableChip()->isVisible());
    EXPECT_EQ(strip->stableChip()->text(), "Sustentado: 5");
    EXPECT_FALSE(strip->breachChip()->isVisible()) << "no breaking point in this run";
    EXPECT_EQ(strip->dotQuality(), Quality::excellent);
    for (const Appearance ap : {Appearance::light, Appearance::dark}) {
        Theme::apply(window, ap);
        settle();
        test::saveScreenshot(dashboard->grab().toImage(), QStringLiteral("LoadDashboard"), QStringLiteral("live-run"),
                             ap);
    }
    Theme::apply(window, Appearance::light);

    // Stopped: the record takes over the charts and cards, the strip goes.
    stopAndWait();
    settle();
    ASSERT_TRUE(model->lastSummary());
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(dashboard->timelineCard()->isVisible());
    EXPECT_EQ(dashboard->window(), LoadChartWindow::oneMinute) << "the window outlives the run";
    EXPECT_EQ(dashboard->chartedSamples(),
              visibleSamples(model->lastSummary()->samples, LoadChartWindow::oneMinute).size());
    EXPECT_FALSE(dashboard->probeSideCard()->content().rows.empty());
    EXPECT_EQ(dashboard->probeSideCard()->content().rows.front().first, "Pico de abertas");
}

TEST_F(DashboardFixture, AProbeReportingTheLargestCountersShowsThemSaturated) {
    SaturatingProbe probe(port);
    window.resize(700, 1000);
    window.show();
    startExpert(probe.port);
    ASSERT_TRUE(waitFor([&] { return model->probeCounters().has_value() && model->state() == State::running; }, 60000));
    settle();
    const std::string top = Fmt::integer(INT64_MAX);
    const auto& rows = dashboard->probeSideCard()->content().rows;
    ASSERT_FALSE(rows.empty());
    for (const char* label : {"Abertas agora", "Pico", "Aceitas", "Recusadas (limite)", "Fechadas pelo computador",
                              "Caíram", "Pedidos atendidos"}) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == label; });
        ASSERT_NE(it, rows.end()) << label;
        EXPECT_EQ(it->second, top) << label;
    }
    // The probe's name as it is: plain, wrapped, never cut.
    auto* detail = dashboard->statusStrip()->detail();
    EXPECT_TRUE(detail->text().contains(QString::fromUtf8(SaturatingProbe::longName))) << detail->text().toStdString();
    EXPECT_FALSE(detail->isTruncated(detail->width()));
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
    // The probe sees more than this computer holds: no drop warning.
    EXPECT_FALSE(dashboard->probeSideCard()->warning());
    EXPECT_EQ(dashboard->figureGrid()->tiles()[5].footnote.rfind("vê " + top + " abertas", 0), 0U);
    // The scale of the connections chart tops out at the range's end, not past it.
    for (const auto& tick : dashboard->timelineCard()->chart(LoadTimelineCard::connections)->model().yTicks)
        EXPECT_EQ(tick.label.find("−"), std::string::npos) << tick.label;
    for (const auto& [label, value] : dashboard->probeSideCard()->rowLabels())
        EXPECT_FALSE(value->isTruncated(value->width()) && value->toolTip().isEmpty()) << label->text().toStdString();
    for (const Appearance ap : {Appearance::light, Appearance::dark}) {
        Theme::apply(window, ap);
        settle();
        test::saveScreenshot(dashboard->grab().toImage(), QStringLiteral("LoadDashboard"),
                             QStringLiteral("saturated-probe"), ap);
    }

    // The final summary is raised as well, and saturates the same way.
    stopAndWait();
    ASSERT_TRUE(model->lastSummary() && model->lastSummary()->probeResult);
    EXPECT_EQ(model->lastSummary()->probeResult->accepted, SaturatingProbe::top);
    settle();
    const auto& after = dashboard->probeSideCard()->content().rows;
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), (std::pair<std::string, std::string>("Pico de abertas", top)));
    EXPECT_EQ(after[1], (std::pair<std::string, std::string>("Aceitas", top)));
}

}  // namespace
}  // namespace kestrava::testing
