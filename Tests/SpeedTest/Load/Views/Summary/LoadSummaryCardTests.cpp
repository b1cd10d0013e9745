#include <gtest/gtest.h>

#include "SpeedTest/Load/Views/LoadTintedButton.hpp"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "DesignSystem/Card.hpp"
#include "DesignSystem/Desktop/QtSaveDialog.hpp"
#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Load/Export/LoadExport.hpp"
#include "SpeedTest/Load/Views/LoadScoreRing.hpp"
#include "SpeedTest/Load/Views/LoadSpeedTable.hpp"
#include "SpeedTest/Load/Views/LoadViewsFixtures.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportSheet.hpp"
#include "SpeedTest/Load/Views/Report/ReportSheetDoubles.hpp"
#include "SpeedTest/Load/Views/Summary/LoadExportMenu.hpp"
#include "SpeedTest/Load/Views/Summary/LoadSummaryCard.hpp"
#include "SpeedTest/Load/Views/Summary/ResultViewsSupport.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/Qt/ScreenSweep.hpp"
#include "Support/TempFolder.hpp"
#include "Support/WaitFor.hpp"

namespace kestrava {
namespace {

struct CardFixture : ::testing::Test {
    testing::TempFolder folder;
    UserDefaults defaults{folder.path() / "defaults.json"};
    ScriptedSaveDialog dialog;
    test::OpenerDouble opener;
    test::MakerDouble maker;

    LoadReportServices services() { return {dialog, defaults, opener, maker.maker()}; }

    static QString figure(const QWidget& card, const std::string& label) {
        auto* w = card.findChild<QLabel*>(QString::fromStdString("figure:" + label));
        return w ? w->text() : QString();
    }
};

TEST_F(CardFixture, ShowsTheRunAsAnalysedOnceAndOpensTheSheetWithThatAnalysis) {
    const auto run = test::recordedRun("churn-break");
    QWidget window;
    auto* card = new LoadSummaryCard(run, false, services());
    test::hostAtWidth(window, *card, Appearance::light, 760);
    EXPECT_EQ(card->analysis(), LoadAnalysis::analyze(run));
    EXPECT_EQ(card->card()->titleLabel()->text(), QStringLiteral("Resultado"));
    EXPECT_EQ(card->dateLabel()->text().toStdString(), Fmt::dateTime(run.date));
    EXPECT_EQ(card->exportMenu()->toolTip(),
              QStringLiteral("Salvar a linha do tempo (para planilha) ou o resultado completo"));
    EXPECT_EQ(figure(*card, "Probe").toStdString(),
              run.probe.nameAndAddress() + (run.probe.os ? " · " + *run.probe.os : ""));
    EXPECT_FALSE(figure(*card, "Duração").isEmpty());
    EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("highlight")).size(), 3);

    // In the load section's tint, not the accent.
    EXPECT_EQ(card->reportButton()->styleSheet(), LoadTintedButton::sheet(*card->reportButton()));
    EXPECT_FALSE(card->showsReportSheet());
    card->reportButton()->click();
    ASSERT_TRUE(card->showsReportSheet());
    EXPECT_EQ(card->reportSheet()->windowModality(), Qt::WindowModal);
    card->reportSheet()->reject();
    QApplication::processEvents();
    EXPECT_FALSE(card->showsReportSheet());
}

TEST_F(CardFixture, AReopenedRunIsTitledAsTheLastOneWithARelativeDate) {
    auto run = test::recordedRun("wifi-filled");
    run.date = std::chrono::system_clock::now() - std::chrono::minutes(5);
    LoadSummaryCard card(run, true, services());
    EXPECT_EQ(card.card()->titleLabel()->text(), QStringLiteral("Último Bombardeio"));
    EXPECT_EQ(card.dateLabel()->text(), QStringLiteral("há 5 min"));
}

TEST_F(CardFixture, ExportsFromTheMenuAndAFailedOneLeavesTheOldFileWhole) {
    const auto run = test::recordedRun("clean-2000");
    LoadSummaryCard card(run, false, services());
    const auto csv = folder.path() / "linha.csv";
    dialog.answerWith(csv);
    card.exportMenu()->csvAction()->trigger();
    ASSERT_EQ(dialog.requests().size(), 1u);
    EXPECT_EQ(dialog.requests()[0].suggestedName.toStdString(), LoadExport::baseName(run, ".csv") + ".csv");
    EXPECT_EQ(dialog.requests()[0].defaultSuffix, QStringLiteral("csv"));
    EXPECT_EQ(test::fileText(csv), LoadExport::csv(run));
    EXPECT_FALSE(card.exportError());

    const auto json = folder.path() / "resultado.json";
    dialog.answerWith(json);
    card.exportMenu()->jsonAction()->trigger();
    EXPECT_EQ(dialog.requests()[1].defaultSuffix, QStringLiteral("json"));
    EXPECT_EQ(nlohmann::json::parse(test::fileText(json)).get<LoadRunSummary>(), run);

    // Into a folder that refuses writes: a notice, and the file there stays as it was.
    const auto locked = folder.path() / "travada";
    std::filesystem::create_directories(locked);
    { std::ofstream(locked / "linha.csv") << "antigo"; }
    {
        test::ReadOnlyFolder readOnly(locked);
        if (!readOnly.why().empty()) GTEST_SKIP() << readOnly.why();
        dialog.answerWith(locked / "linha.csv");
        card.exportMenu()->csvAction()->trigger();
    }
    ASSERT_TRUE(card.exportError());
    EXPECT_EQ(card.exportError()->rfind("Não foi possível salvar “linha.csv”: ", 0), 0u) << *card.exportError();
    EXPECT_EQ(test::fileText(locked / "linha.csv"), "antigo");
    auto notices = card.findChildren<InlineNotice*>();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0]->titleLabel()->text(), QStringLiteral("Exportação"));

    // A cancelled dialog writes nothing and clears the notice.
    dialog.answerWith(std::nullopt);
    card.exportMenu()->csvAction()->trigger();
    EXPECT_FALSE(card.exportError());
}

TEST_F(CardFixture, ARecordThatDoesNotEncodeOpensNoDialogAndSaysSo) {
    auto run = test::recordedRun("clean-2000");
    run.probe.name = std::string("Sala \xff");  // not UTF-8: JSON cannot hold it
    LoadSummaryCard card(run, false, services());
    dialog.answerWith(folder.path() / "r.json");
    card.exportMenu()->jsonAction()->trigger();
    EXPECT_TRUE(dialog.requests().empty());
    ASSERT_TRUE(card.exportError());
    EXPECT_EQ(card.exportError()->rfind("Não foi possível exportar o resultado: ", 0), 0u) << *card.exportError();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "r.json"));
}

// A name typed without an extension gets the export's own, not always ".csv".
TEST(LoadExportDialog, TheDesktopDialogAddsTheSuffixItIsGiven) {
    QWidget parent;
    QtSaveDialog dialog;
    std::vector<std::optional<std::filesystem::path>> answers;
    dialog.ask(&parent,
               {QStringLiteral("Exportar resultado"), QString(), QStringLiteral("r.json"),
                QStringLiteral("JSON (*.json)"), QStringLiteral("json")},
               [&](std::optional<std::filesystem::path> path) { answers.push_back(std::move(path)); });
    auto* shown = parent.findChild<QFileDialog*>();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->defaultSuffix(), QStringLiteral("json"));
    EXPECT_FALSE(shown->testOption(QFileDialog::DontConfirmOverwrite));  // the overwrite check stays
    EXPECT_EQ(shown->windowModality(), Qt::NonModal) << "the window stays usable while it asks";
    shown->reject();
    EXPECT_EQ(answers, (std::vector<std::optional<std::filesystem::path>>{std::nullopt}));
}

TEST_F(CardFixture, ScreenshotsWideAndNarrowInBothAppearances) {
    for (const char* name : {"churn-break", "wifi-filled"})
        for (auto appearance : {Appearance::light, Appearance::dark})
            for (int width : {900, 420}) {
                QWidget window;
                auto* card = new LoadSummaryCard(test::recordedRun(name), false, services());
                test::hostAtWidth(window, *card, appearance, width);
                const QImage image = window.grab().toImage();
                test::saveScreenshot(image, QStringLiteral("LoadSummary"),
                                     QStringLiteral("%1-%2").arg(QString::fromLatin1(name)).arg(width), appearance);
                if (width < 500)
                    test::saveScreenshot(image.copy(0, 0, width, 720), QStringLiteral("LoadSummary"),
                                         QStringLiteral("%1-%2-top").arg(QString::fromLatin1(name)).arg(width),
                                         appearance);
                // Dark follows the window: the card's own fill.
                const QImage own = card->card()->grab().toImage();
                const QColor fill = own.pixelColor(10, own.height() / 2);
                if (appearance == Appearance::dark) EXPECT_LT(fill.lightness(), 128) << name;
                if (appearance == Appearance::light) EXPECT_GT(fill.lightness(), 128) << name;
            }
}

// The export symbol takes the accent of the appearance it is shown in,
// also after the window switches.
TEST_F(CardFixture, TheExportSymbolFollowsASwitchOfAppearance) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* menu = new LoadExportMenu(test::recordedRun("churn-break"), dialog);
    layout->addWidget(menu);
    Theme::apply(window, Appearance::light);
    window.show();
    QApplication::processEvents();
    // The most opaque pixel of the symbol carries its colour.
    auto inked = [&] {
        const QImage icon = menu->icon().pixmap(QSize(28, 28)).toImage();
        QColor best(0, 0, 0, 0);
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (icon.pixelColor(x, y).alpha() > best.alpha()) best = icon.pixelColor(x, y);
        const QColor accent = Theme::accent(menu->palette());
        return best.alpha() > 128 && std::abs(best.red() - accent.red()) + std::abs(best.green() - accent.green()) +
                                             std::abs(best.blue() - accent.blue()) <
                                         8;
    };
    EXPECT_TRUE(inked());
    Theme::apply(window, Appearance::dark);
    QApplication::processEvents();
    EXPECT_TRUE(inked()) << "the light accent kept after the switch";
}

// "Exportar" focused from the keyboard: one ring around the button, clear of
// its symbol and its text (it crossed the symbol), at the four widths, light,
// dark from the start and switched to dark.
TEST_F(CardFixture, TheExportMenuFocusedHasOneRingClearOfItsSymbolAndText) {
    const auto run = test::recordedRun("churn-break");
    for (const test::AppearanceCase& c : test::appearanceCases)
        for (const int width : test::kSweepWidths) {
            const std::string what = std::string(c.name) + ", " + std::to_string(width) + " px";
            QWidget window;
            auto* card = new LoadSummaryCard(run, false, services());
            test::hostAtWidth(window, *card, c.first, width);
            Theme::apply(window, c.shown);
            QApplication::processEvents();
            window.activateWindow();
            LoadExportMenu* button = card->exportMenu();
            // The first control of the window: it may hold the focus from the start.
            button->clearFocus();
            QApplication::processEvents();
            ASSERT_FALSE(button->hasFocus()) << what;
            const QImage plain = test::renderSharp(window);
            button->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            ASSERT_TRUE(button->hasFocus()) << what;
            const QImage focused = test::renderSharp(window);
            if (width == 480)
                test::saveScreenshot(focused.copy(test::sharpRect(card->card(), &window)
                                                      .adjusted(0, 0, 0, 0)
                                                      .intersected(QRect(0, 0, focused.width(), 160))),
                                     QStringLiteral("LoadSummary"),
                                     QStringLiteral("export-focus%1").arg(c.first != c.shown ? "-switched" : ""),
                                     c.shown);
            // The symbol and the text: what stands out from the surface the button is on.
            const QRect box = test::sharpRect(button, &window);
            const QRect area = box.adjusted(-8, -8, 8, 8);
            const QColor surface = test::textInk(plain, area).background;
            const QRect ink = test::inkBounds(plain, box, surface);
            ASSERT_FALSE(ink.isEmpty()) << what;
            EXPECT_LT(ink.left() - box.left(), box.width() / 3) << what << ": the symbol is missing";
            test::expectOneFocusRing(plain, focused, area, ink, surface, what);

            // Space opens its menu, under the button, in the window's appearance.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(button, &press);
            QApplication::sendEvent(button, &release);
            QMenu* menu = button->exportMenu();
            ASSERT_TRUE(testing::waitFor([&] { return menu->isVisible(); }, 5000)) << what;
            QApplication::processEvents();
            const QImage shown = menu->grab().toImage();
            EXPECT_EQ(shown.pixelColor(shown.width() / 2, 2).lightness() < 128, c.shown == Appearance::dark) << what;
            EXPECT_GE(menu->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y() - 1) << what;
            // Over the window where the screen holds it (a wider window has its menu kept on the screen).
            if (menu->screen()->geometry().contains(window.frameGeometry()))
                EXPECT_LE(menu->geometry().right(), window.mapToGlobal(window.rect().topRight()).x()) << what;
            // The picture: the window with the menu where it opened over it.
            const QRect menuInWindow(window.mapFromGlobal(menu->pos()), menu->size());
            QImage picture(window.rect().united(menuInWindow).size(), QImage::Format_ARGB32);
            picture.fill(Qt::transparent);
            {
                QPainter painter(&picture);
                painter.drawImage(0, 0, window.grab().toImage());
                painter.drawImage(menuInWindow.topLeft(), shown);
            }
            test::saveScreenshot(
                picture.copy(0, 0, picture.width(), std::min(picture.height(), menuInWindow.bottom() + 60)),
                QStringLiteral("LoadSummary"),
                QStringLiteral("export-menu-open-%1%2").arg(width).arg(c.first != c.shown ? "-switched" : ""), c.shown);
            menu->hide();
        }
}

// The card's speed table at the four widths, light and dark: every text
// whole, the card no wider than its window (its last columns were cut
// mid-word at 480 px).
TEST_F(CardFixture, ItsSpeedTableShowsEveryTextWholeAtEveryWidth) {
    const auto run = test::recordedRun("wifi-filled");
    for (const int width : test::kSweepWidths)
        for (const auto appearance : {Appearance::light, Appearance::dark}) {
            const std::string what =
                std::to_string(width) + " px" + (appearance == Appearance::dark ? ", dark" : ", light");
            QWidget window;
            auto* card = new LoadSummaryCard(run, false, services());
            test::hostAtWidth(window, *card, appearance, width);
            EXPECT_EQ(window.width(), width) << what;
            auto* table = card->findChild<LoadSpeedTable*>();
            ASSERT_TRUE(table) << what;
            for (const std::string& cut : test::cutTexts(*table)) ADD_FAILURE() << what << ": " << cut;
        }
}

// "Sustentado" without a sustained level reads "—", with no unit after it.
TEST_F(CardFixture, AMissingHighlightShowsNoUnit) {
    auto run = test::recordedRun("churn-break");
    run.maxStableLevel.reset();
    QWidget window;
    auto* card = new LoadSummaryCard(run, false, services());
    test::hostAtWidth(window, *card, Appearance::light, 760);
    ASSERT_FALSE(LoadAnalysis::analyze(run).path) << "the fixture's tile is \"Sustentado\"";
    const auto tiles = card->findChildren<QWidget*>(QStringLiteral("highlight"));
    ASSERT_EQ(tiles.size(), 3);
    QStringList texts;
    for (auto* label : tiles.front()->findChildren<TextLabel*>()) texts << label->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Sustentado"), QStringLiteral("—")}));
    EXPECT_EQ(tiles.front()->accessibleName(), QStringLiteral("Sustentado —"));
}

// A run stopped during calibration has no score: no ring with a 0 in the
// worst grade's colour, and the line under it is no grade either.
TEST_F(CardFixture, ARunStoppedDuringCalibrationShowsNoScore) {
    const auto run = test::calibrationStopRun();
    ASSERT_FALSE(LoadAnalysis::analyze(run).graded);
    QWidget window;
    auto* card = new LoadSummaryCard(run, false, services());
    test::hostAtWidth(window, *card, Appearance::light, 760);
    EXPECT_FALSE(card->ring());
    EXPECT_TRUE(card->findChildren<LoadScoreRing*>().isEmpty());
    auto* grade = card->findChild<TextLabel*>(QStringLiteral("gradeLine"));
    ASSERT_TRUE(grade);
    EXPECT_EQ(grade->text(), QStringLiteral("Interrompido durante a calibração"));
    EXPECT_NE(grade->effectiveColor(), Theme::mark(QualityStyle::color(Quality::critical)));
}

// The highlights' titles, in their tile's hue, read on the tile's wash in both
// appearances (the download title was the raw blue).
TEST_F(CardFixture, HighlightTitlesReadOnTheirTiles) {
    for (const char* name : {"wifi-filled", "churn-break"})
        for (auto appearance : {Appearance::light, Appearance::dark}) {
            QWidget window;
            auto* card = new LoadSummaryCard(test::recordedRun(name), false, services());
            test::hostAtWidth(window, *card, appearance, 900);
            const QImage image = test::renderSharp(window);
            int titles = 0;
            for (QWidget* tile : card->findChildren<QWidget*>(QStringLiteral("highlight"))) {
                auto* title = tile->findChild<TextLabel*>();
                ASSERT_TRUE(title);
                ++titles;
                const test::TextInk ink = test::textInk(image, test::sharpRect(title, &window));
                EXPECT_GE(ink.contrast, 4.5)
                    << name << " " << title->text().toStdString() << ", "
                    << (appearance == Appearance::dark ? "dark" : "light") << ": " << ink.ink.name().toStdString()
                    << " on " << ink.background.name().toStdString();
            }
            EXPECT_GT(titles, 0) << name;
        }
}

// The ring reads its grade as a word inside the sentence: no capital after the comma.
TEST_F(CardFixture, TheRingNamesItsGradeInLowerCase) {
    const auto run = test::recordedRun("wifi-filled");
    const auto a = LoadAnalysis::analyze(run);
    QWidget window;
    auto* card = new LoadSummaryCard(run, false, services());
    test::hostAtWidth(window, *card, Appearance::light, 760);
    ASSERT_TRUE(card->ring());
    ASSERT_EQ(a.grade, LoadAnalysis::Grade::good);
    EXPECT_EQ(card->ring()->accessibleName(), QStringLiteral("Estabilidade %1 por cento, boa").arg(a.score));
}

// The card of a run with a rupture and of one that filled the network, at
// the four widths, made light, made dark and switched.
TEST_F(CardFixture, SweepsCleanAtEveryWidthAndAppearance) {
    for (const char* name : {"churn-break", "wifi-filled"})
        test::sweepScreen(QStringLiteral("LoadSummary/sweep"), QString::fromLatin1(name), [&](QWidget* parent) {
            auto* card = new LoadSummaryCard(test::recordedRun(name), false, services());
            card->setParent(parent);
            return card;
        });
    // Without the ring, the words take the row.
    test::sweepScreen(QStringLiteral("LoadSummary/sweep"), QStringLiteral("calibration-stop"), [&](QWidget* parent) {
        auto* card = new LoadSummaryCard(test::calibrationStopRun(), false, services());
        card->setParent(parent);
        return card;
    });
}

}  // namespace
}  // namespace kestrava
