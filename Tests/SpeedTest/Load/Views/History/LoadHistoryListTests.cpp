#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "DesignSystem/DisclosureToggle.hpp"
#include "DesignSystem/Runtime/QtMainExecutor.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Load/Export/LoadExport.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/History/LoadHistoryList.hpp"
#include "SpeedTest/Load/Views/LoadViewsFixtures.hpp"
#include "SpeedTest/Load/Views/Summary/ResultViewsSupport.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/Qt/ScreenSweep.hpp"
#include "Support/TempFolder.hpp"
#include "Support/WaitFor.hpp"

namespace kestrava {
namespace {

LoadRunSummary storedRun(int i) {
    LoadRunSummary run;
    run.probe.name = "Sala " + std::to_string(i);
    run.date = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(i);
    run.duration = 60 + i;
    run.peakActive = 100 * i;
    if (i % 3 == 0) run.breakingPoint = LoadBreakingPoint{30, 50 * i, "recusas"};
    return run;
}

QAction* action(QMenu& menu, const QString& text) {
    for (auto* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

struct HistoryFixture : ::testing::Test {
    testing::TempFolder folder;
    QtMainExecutor main;
    UserDefaults defaults{folder.path() / "defaults.json"};
    ScriptedSaveDialog dialog;
    std::unique_ptr<LoadHistory> history;
    std::unique_ptr<LoadTestModel> model;

    // A history file of `count` runs, newest first, then the model over it.
    void store(int count) {
        std::vector<LoadRunSummary> runs;
        for (int i = 0; i < count; ++i) runs.push_back(storedRun(i));
        store(runs);
    }
    // These runs, the last added the newest.
    void store(const std::vector<LoadRunSummary>& runs) {
        {
            LoadHistory writer(folder.path(), LoadHistory::filename, main);
            writer.loadIfNeeded();
            ASSERT_TRUE(testing::waitFor([&] { return writer.isLoaded(); }));
            for (const auto& run : runs) writer.add(run);
            ASSERT_TRUE(testing::waitFor([&] { return writer.runs().size() == runs.size(); }));
            writer.waitForFileWork();
        }
        history = std::make_unique<LoadHistory>(folder.path(), LoadHistory::filename, main);
        model = std::make_unique<LoadTestModel>(*history, defaults, main);
    }
    std::unique_ptr<LoadHistoryList> list() {
        auto l = std::make_unique<LoadHistoryList>(*model, dialog);
        EXPECT_TRUE(testing::waitFor([&] { return history->isLoaded(); }));
        return l;
    }
};

// A run stopped during calibration reads so, with a neutral mark: it has
// neither a peak of 0 nor a seal of success.
TEST_F(HistoryFixture, ARunStoppedDuringCalibrationIsMarkedAsInterrupted) {
    auto stopped = test::calibrationStopRun();
    stopped.date = storedRun(2).date + std::chrono::hours(1);
    store({storedRun(1), storedRun(2), stopped});
    auto l = list();
    l->setExpanded(true);
    ASSERT_EQ(l->lines().size(), 3u);
    auto texts = [&](std::size_t i) {
        auto* summary = l->lines()[i]->findChild<TextLabel*>(QStringLiteral("summary"));
        auto* mark = l->lines()[i]->findChild<SymbolView*>(QStringLiteral("mark"));
        EXPECT_TRUE(summary && mark);
        return std::pair{summary ? summary->text() : QString(), mark ? mark->symbol() : std::string()};
    };
    const auto [line, mark] = texts(0);
    EXPECT_EQ(line, QStringLiteral("interrompido durante a calibração · 6,0 s"));
    EXPECT_EQ(mark, "stop.circle");
    EXPECT_EQ(l->lines()[0]->findChild<SymbolView*>(QStringLiteral("mark"))->effectiveColor(),
              l->lines()[0]->findChild<TextLabel*>(QStringLiteral("summary"))->effectiveColor());
    EXPECT_EQ(texts(1).second, "checkmark.seal");
    EXPECT_EQ(texts(1).first.left(5), QStringLiteral("pico "));
}

TEST_F(HistoryFixture, CountsAllRunsAndListsTheNewest30) {
    store(45);
    auto l = list();
    EXPECT_EQ(l->heading()->text(), QStringLiteral("Bombardeios anteriores (45)"));
    EXPECT_EQ(l->heading()->symbol(), "clock.arrow.circlepath");
    EXPECT_EQ(l->heading()->tone(), TextLabel::Tone::secondary);
    EXPECT_EQ(l->heading()->font().pixelSize(), Typography::font(TextStyle::callout).pixelSize());
    EXPECT_FALSE(l->expanded());
    EXPECT_TRUE(l->lines().front()->isHidden() || !l->lines().front()->isVisibleTo(l.get()));
    l->heading()->click();
    EXPECT_TRUE(l->expanded());
    ASSERT_EQ(l->lines().size(), 30u);
    EXPECT_TRUE(l->lines().front()->isVisibleTo(l.get()));
    EXPECT_NE(l->lines().front()->accessibleName().indexOf(QStringLiteral("Sala 44")), -1);
    // The model shows the newest run at first; the eye is on its line.
    ASSERT_TRUE(model->lastSummary());
    EXPECT_EQ(l->markedLine(), 0u);

    for (auto appearance : {Appearance::light, Appearance::dark})
        for (int width : {720, 400}) {
            QWidget window;
            auto* shown = new LoadHistoryList(*model, dialog);
            shown->setExpanded(true);
            test::hostAtWidth(window, *shown, appearance, width);
            test::saveScreenshot(window.grab().toImage(), QStringLiteral("LoadHistory"),
                                 QStringLiteral("history-%1").arg(width), appearance);
        }
}

TEST_F(HistoryFixture, AClickReopensTheRunAndMovesTheEye) {
    store(5);
    auto l = list();
    l->setExpanded(true);
    l->lines()[3]->click();
    ASSERT_TRUE(model->lastSummary());
    EXPECT_EQ(model->lastSummary()->id, history->runs()[3].id);
    EXPECT_TRUE(model->summaryIsFromHistory());
    EXPECT_EQ(l->markedLine(), 3u);
    int eyes = 0;
    for (std::size_t i = 0; i < l->lines().size(); ++i) {
        const bool eye = l->lines()[i]->findChild<QWidget*>(QStringLiteral("eye")) != nullptr;
        eyes += eye;
        EXPECT_EQ(eye, i == 3) << i;
    }
    EXPECT_EQ(eyes, 1);
}

// Runs stored with one id (copied records) are still told apart: a click
// opens the run of its line, and the eye marks that line alone.
TEST_F(HistoryFixture, RunsSharingAnIdOpenTheOneClicked) {
    std::vector<LoadRunSummary> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(storedRun(i));
    for (auto& run : runs) run.id = runs.front().id;
    store(runs);
    auto l = list();
    l->setExpanded(true);
    ASSERT_EQ(l->lines().size(), 3u);
    for (const std::size_t i : {2U, 1U}) {
        l->lines()[i]->click();
        ASSERT_TRUE(model->lastSummary());
        EXPECT_EQ(*model->lastSummary(), history->runs()[i]) << "line " << i;
        EXPECT_EQ(l->markedLine(), i);
        for (std::size_t k = 0; k < l->lines().size(); ++k)
            EXPECT_EQ(l->lines()[k]->findChild<QWidget*>(QStringLiteral("eye")) != nullptr, k == i) << k;
    }
}

TEST_F(HistoryFixture, DeletingFromTheMenuReachesTheFile) {
    store(45);
    auto l = list();
    l->setExpanded(true);
    const Uuid gone = history->runs()[0].id;
    QMenu* menu = l->menuFor(0);
    ASSERT_TRUE(menu);
    std::vector<QString> texts;
    for (auto* a : menu->actions()) texts.push_back(a->isSeparator() ? QStringLiteral("—") : a->text());
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("Exportar linha do tempo (CSV)…"),
                                           QStringLiteral("Exportar resultado (JSON)…"), QStringLiteral("—"),
                                           QStringLiteral("Apagar do histórico")}));
    action(*menu, QStringLiteral("Apagar do histórico"))->trigger();
    delete menu;
    EXPECT_EQ(l->heading()->text(), QStringLiteral("Bombardeios anteriores (44)"));
    EXPECT_EQ(l->lines().size(), 30u);
    history->waitForFileWork();

    LoadHistory fresh(folder.path(), LoadHistory::filename, main);
    fresh.loadIfNeeded();
    ASSERT_TRUE(testing::waitFor([&] { return fresh.isLoaded(); }));
    EXPECT_EQ(fresh.runs().size(), 44u);
    for (const auto& run : fresh.runs()) EXPECT_NE(run.id, gone);
}

// Runs copied between files can share an id: deleting a row takes that row's
// run, and the others with its id stay, on screen and in the file.
TEST_F(HistoryFixture, DeletingARowOfRunsSharingAnIdTakesThatRowOnly) {
    std::vector<LoadRunSummary> runs{storedRun(1), storedRun(2), storedRun(3)};
    for (auto& run : runs) run.id = runs[0].id;
    store(runs);
    auto l = list();
    ASSERT_EQ(l->lines().size(), 3u);
    const auto kept = std::vector{history->runs()[0], history->runs()[2]};
    QMenu* menu = l->menuFor(1);
    ASSERT_TRUE(menu);
    action(*menu, QStringLiteral("Apagar do histórico"))->trigger();
    delete menu;
    EXPECT_EQ(history->runs(), kept);
    EXPECT_EQ(l->heading()->text(), QStringLiteral("Bombardeios anteriores (2)"));
    history->waitForFileWork();

    LoadHistory fresh(folder.path(), LoadHistory::filename, main);
    fresh.loadIfNeeded();
    ASSERT_TRUE(testing::waitFor([&] { return fresh.isLoaded(); }));
    EXPECT_EQ(fresh.runs(), kept);
}

TEST_F(HistoryFixture, TheRevealGetsTheHistoryFileAndAFailureShowsTheText) {
    store(1);
    auto l = list();
    l->setExpanded(true);
    ASSERT_EQ(l->lines().size(), 1u);
    EXPECT_EQ(l->revealButton()->text(), QStringLiteral("Mostrar na pasta"));
    std::vector<std::filesystem::path> revealed;
    l->setReveal([&](const std::filesystem::path& file, std::function<void(FileRevealer::Outcome)> done) {
        revealed.push_back(file);
        done(FileRevealer::Outcome::failed);
    });
    l->revealButton()->click();
    const auto file = folder.path() / "bombardeio-historico.json";
    EXPECT_EQ(revealed, std::vector<std::filesystem::path>{file});
    EXPECT_EQ(l->notices(), std::vector<std::string>{FileRevealer::failureText(file).toStdString()});
}

TEST_F(HistoryFixture, ExportsFromALineAndFailedWritesShowANotice) {
    store(3);
    auto l = list();
    l->setExpanded(true);
    const auto run = history->runs()[1];
    const auto target = folder.path() / "linha.csv";
    dialog.answerWith(target);
    std::unique_ptr<QMenu> menu(l->menuFor(1));
    action(*menu, QStringLiteral("Exportar linha do tempo (CSV)…"))->trigger();
    EXPECT_EQ(test::fileText(target), LoadExport::csv(run));
    EXPECT_TRUE(l->notices().empty());

    const auto locked = folder.path() / "travada";
    std::filesystem::create_directories(locked);
    { std::ofstream(locked / "r.json") << "antigo"; }
    {
        test::ReadOnlyFolder readOnly(locked);
        if (!readOnly.why().empty()) GTEST_SKIP() << readOnly.why();
        dialog.answerWith(locked / "r.json");
        action(*menu, QStringLiteral("Exportar resultado (JSON)…"))->trigger();
    }
    ASSERT_EQ(l->notices().size(), 1u);
    EXPECT_EQ(l->notices()[0].rfind("Não foi possível salvar “r.json”: ", 0), 0u) << l->notices()[0];
    EXPECT_EQ(test::fileText(locked / "r.json"), "antigo");
}

TEST_F(HistoryFixture, AHistoryThatCannotBeSavedSaysSo) {
    store(3);
    auto l = list();
    // A folder where the file was: no save can replace it, root or not.
    const auto file = folder.path() / LoadHistory::filename;
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "dentro");
    history->deleteRun(0, history->runs()[0].id);
    history->waitForFileWork();
    ASSERT_TRUE(testing::waitFor([&] { return history->lastError().has_value(); }));
    ASSERT_EQ(l->notices().size(), 1u);
    EXPECT_EQ(l->notices()[0], *history->lastError());
    EXPECT_EQ(l->heading()->text(), QStringLiteral("Bombardeios anteriores (2)"));
}

// The open list at the four widths, made light, made dark and switched; the
// second one holds a churn run, the newest, and a stop during the fill.
TEST_F(HistoryFixture, SweepsCleanAtEveryWidthAndAppearance) {
    store(4);
    auto l = list();
    test::sweepScreen(QStringLiteral("LoadHistory/sweep"), QStringLiteral("history-open"), [&](QWidget* parent) {
        auto* shown = new LoadHistoryList(*model, dialog, parent);
        shown->setExpanded(true);
        return shown;
    });
}

TEST_F(HistoryFixture, SweepsEachKindOfRunClean) {
    auto stopped = test::calibrationStopRun();
    stopped.date = storedRun(2).date + std::chrono::hours(1);
    auto churn = storedRun(3);
    churn.date = stopped.date + std::chrono::hours(1);
    churn.settings.mode = LoadModeChoice::churn;
    LoadSample second;
    second.stage = LoadStage::load;
    second.level = 1000;
    second.attempts = 1002;
    second.accepted = 547;
    churn.samples = {second};
    store({storedRun(1), storedRun(2), stopped, churn});
    auto kinds = list();
    ASSERT_TRUE(testing::waitFor([&] { return kinds->markedLine() == 0u; }));
    test::sweepScreen(QStringLiteral("LoadHistory/sweep"), QStringLiteral("history-kinds"), [&](QWidget* parent) {
        auto* shown = new LoadHistoryList(*model, dialog, parent);
        shown->setExpanded(true);
        return shown;
    });
}

}  // namespace
}  // namespace kestrava
