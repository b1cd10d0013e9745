#include <gtest/gtest.h>

#include "SpeedTest/Load/Views/LoadScoreRing.hpp"
#include "SpeedTest/Load/Views/LoadTintedButton.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "LanCore/Storage/SettingsKeys.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Load/Report/LoadReportIdentity.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportSheet.hpp"
#include "SpeedTest/Load/Views/Report/Logic/LoadReportFileName.hpp"
#include "SpeedTest/Load/Views/Report/ReportSheetDoubles.hpp"
#include "SpeedTest/Load/Views/Summary/ResultViewsSupport.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/TempFolder.hpp"
#include "Support/WaitFor.hpp"

namespace kestrava {
namespace {

using Mode = test::MakerDouble::Mode;

struct SheetFixture : ::testing::Test {
    testing::TempFolder folder;
    UserDefaults defaults{folder.path() / "defaults.json"};
    ScriptedSaveDialog dialog;
    test::OpenerDouble opener;
    test::MakerDouble maker;
    QWidget window;
    LoadRunSummary run = test::recordedRun("wifi-filled");

    std::unique_ptr<LoadReportSheet> sheet() {
        auto s = std::make_unique<LoadReportSheet>(
            run, LoadAnalysis::analyze(run), LoadReportServices{dialog, defaults, opener, maker.maker()}, &window);
        s->open();
        QApplication::processEvents();
        return s;
    }
    static QString noticeMessage(const LoadReportSheet& s) {
        return s.errorNotice() && s.errorNotice()->messageLabel() ? s.errorNotice()->messageLabel()->text() : QString();
    }
};

TEST_F(SheetFixture, SavesThePDFWhereTheUserSaysAndOpensIt) {
    auto s = sheet();
    EXPECT_TRUE(s->isModal());
    EXPECT_EQ(s->windowModality(), Qt::WindowModal);
    QTest::keyClicks(s->clientField(), QStringLiteral("ACME/Filial Sul"));
    QTest::keyClicks(s->locationField(), QStringLiteral("Sala 3"));
    QTest::keyClicks(s->notesField(), QStringLiteral("Primeira linha"));
    const auto target = folder.path() / "laudo.pdf";
    dialog.answerWith(target);
    s->save();

    ASSERT_EQ(dialog.requests().size(), 1u);
    const auto& request = dialog.requests().front();
    const auto expected = LoadReportFileName::make(run, "ACME/Filial Sul");
    EXPECT_EQ(request.suggestedName.toStdString(), expected);
    EXPECT_EQ(expected.rfind("Laudo_Bombardeio_ACME-Filial_Sul_", 0), 0u);
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("pdf"));
    ASSERT_EQ(maker.infos.size(), 1u);
    EXPECT_EQ(maker.infos[0], (LoadReportInfo{"ACME/Filial Sul", "Sala 3", "", "Primeira linha"}));

    ASSERT_TRUE(std::filesystem::exists(target));
    const auto info = test::outputOf("pdfinfo '" + target.string() + "' 2>&1");
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
    EXPECT_NE(info.find("A4"), std::string::npos) << info;
    EXPECT_EQ(opener.opened, std::vector<std::filesystem::path>{target});
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->result(), QDialog::Accepted);
    EXPECT_FALSE(s->working());
}

TEST_F(SheetFixture, ClientPlaceAndTeamAreKeptButNotTheNotes) {
    run.interface = std::nullopt;
    {
        auto s = sheet();
        EXPECT_EQ(s->locationField()->placeholderText(), QStringLiteral("Endereço ou ambiente (opcional)"));
        EXPECT_EQ(s->technicianField()->placeholderText().toStdString(), LoadReportIdentity::standard().name);
        QTest::keyClicks(s->clientField(), QStringLiteral("Cliente X"));
        s->locationField()->insert(QStringLiteral("Galpão"));
        QTest::keyClicks(s->technicianField(), QStringLiteral("Equipe Y"));
        s->notesField()->insertPlainText(QStringLiteral("não guardar"));
        QTest::keyClick(s.get(), Qt::Key_Escape);
        EXPECT_FALSE(s->isVisible());
    }
    // Another launch: the stored file read afresh.
    UserDefaults later{folder.path() / "defaults.json"};
    EXPECT_EQ(later.string(LoadReportSheet::clientKey), "Cliente X");
    EXPECT_EQ(later.string(std::string(SettingsKeys::technicianName)), "Equipe Y");
    run.interface = "Wi-Fi (wlan0)";
    auto s = sheet();
    EXPECT_EQ(s->clientField()->text(), QStringLiteral("Cliente X"));
    EXPECT_EQ(s->locationField()->text(), QStringLiteral("Galpão"));
    EXPECT_EQ(s->technicianField()->text(), QStringLiteral("Equipe Y"));
    EXPECT_TRUE(s->notesField()->toPlainText().isEmpty());
    EXPECT_EQ(s->locationField()->placeholderText(), QStringLiteral("Wi-Fi (wlan0)"));
}

TEST_F(SheetFixture, AFailedReportShowsTheNoticeAndNoDialog) {
    maker.mode = Mode::fail;
    auto s = sheet();
    s->save();
    ASSERT_TRUE(s->errorNotice());
    EXPECT_EQ(s->errorNotice()->titleLabel()->text(), QStringLiteral("O laudo não foi gerado"));
    EXPECT_EQ(noticeMessage(*s), QStringLiteral("Não foi possível gerar o laudo: a impressão em PDF falhou"));
    EXPECT_TRUE(dialog.requests().empty());
    EXPECT_TRUE(s->saveButton()->isEnabled());
    EXPECT_TRUE(s->isVisible());

    // The next try clears the notice; a cancelled dialog writes and says nothing.
    maker.mode = Mode::pdf;
    dialog.answerWith(std::nullopt);
    s->save();
    EXPECT_FALSE(s->errorNotice());
    EXPECT_EQ(dialog.requests().size(), 1u);
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(s->saveButton()->isEnabled());
}

TEST_F(SheetFixture, AFailedWriteKeepsTheOldFileAndTheSheet) {
    const auto target = folder.path() / "saida" / "laudo.pdf";
    std::filesystem::create_directories(target.parent_path());
    { std::ofstream(target) << "antigo"; }
    test::ReadOnlyFolder locked(target.parent_path());
    if (!locked.why().empty()) GTEST_SKIP() << locked.why();
    auto s = sheet();
    dialog.answerWith(target);
    s->save();
    EXPECT_EQ(noticeMessage(*s).toStdString().rfind("Não foi possível salvar “laudo.pdf”: ", 0), 0u)
        << noticeMessage(*s).toStdString();
    EXPECT_EQ(test::fileText(target), "antigo");
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(s->saveButton()->isEnabled());
}

TEST_F(SheetFixture, WhileTheReportIsMadeTheSheetStaysLiveAndCanBeCancelled) {
    maker.mode = Mode::hold;
    auto s = sheet();
    s->save();
    EXPECT_TRUE(s->working());
    EXPECT_FALSE(s->saveButton()->isEnabled());
    EXPECT_TRUE(s->cancelButton()->isEnabled());
    QTest::keyClick(s.get(), Qt::Key_Escape);
    EXPECT_FALSE(s->isVisible());
    // The report that arrives after the cancel opens nothing.
    ASSERT_TRUE(maker.held);
    maker.held(test::smallPDF());
    EXPECT_TRUE(dialog.requests().empty());
    EXPECT_FALSE(s->working());
}

TEST_F(SheetFixture, ReturnSavesButAddsALineInTheNotesWhereCtrlReturnSaves) {
    dialog.answerWith(std::nullopt);
    auto s = sheet();
    QTest::keyClick(s->notesField(), Qt::Key_A);
    QTest::keyClick(s->notesField(), Qt::Key_Return);
    QTest::keyClick(s->notesField(), Qt::Key_B);
    EXPECT_EQ(s->notesField()->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_TRUE(maker.infos.empty());
    QTest::keyClick(s->notesField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(maker.infos.size(), 1u);
    EXPECT_EQ(maker.infos[0].notes, "a\nb");
    QTest::keyClick(s->clientField(), Qt::Key_Return);
    EXPECT_EQ(maker.infos.size(), 2u);
}

TEST_F(SheetFixture, ScreenshotsInBothAppearances) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        maker.mode = Mode::fail;
        auto s = sheet();
        Theme::apply(*s, appearance);
        s->clientField()->setText(QStringLiteral("Condomínio Jardim das Acácias"));
        s->save();  // with the error notice shown
        QApplication::processEvents();
        s->adjustSize();
        EXPECT_EQ(s->saveButton()->styleSheet(), LoadTintedButton::sheet(*s->saveButton())) << "in the load tint";
        const QImage image = s->grab().toImage();
        EXPECT_EQ(image.width(), 520);
        test::saveScreenshot(image, QStringLiteral("LoadReport"), QStringLiteral("report-sheet-error"), appearance);
        maker.mode = Mode::hold;
        s->save();  // the progress over the button
        QApplication::processEvents();
        test::saveScreenshot(s->grab().toImage(), QStringLiteral("LoadReport"), QStringLiteral("report-sheet-working"),
                             appearance);
        s->reject();
    }
}

// A run stopped during calibration has no grade: the sheet shows no score,
// where it drew a 0 in the critical colour.
TEST_F(SheetFixture, ARunStoppedDuringCalibrationShowsNoScore) {
    run = test::calibrationStopRun();
    auto s = sheet();
    EXPECT_TRUE(s->findChildren<LoadScoreRing*>().isEmpty());
    s->reject();
    run = test::recordedRun("wifi-filled");
    auto graded = sheet();
    EXPECT_EQ(graded->findChildren<LoadScoreRing*>().size(), 1);
    graded->reject();
}

}  // namespace
}  // namespace kestrava
