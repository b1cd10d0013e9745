#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Load/Report/PDF/ReportPDFSupport.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportSheet.hpp"
#include "SpeedTest/Load/Views/Report/Logic/LoadReportFileName.hpp"
#include "SpeedTest/Load/Views/Report/ReportSheetDoubles.hpp"
#include "SpeedTest/Load/Views/Report/Standard/StandardReportMaker.hpp"
#include "SpeedTest/Load/Views/Summary/ResultViewsSupport.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava {
namespace {

TEST(StandardReportSheet, TheRealReportIsSavedWhereTheUserSaysAndOpened) {
    test::reportApp();
    testing::TempFolder folder;
    UserDefaults defaults{folder.path() / "defaults.json"};
    ScriptedSaveDialog dialog;
    test::OpenerDouble opener;
    const auto run = test::recordedRun("wifi-filled");
    LoadReportSheet sheet(run, LoadAnalysis::analyze(run),
                          LoadReportServices{dialog, defaults, opener, StandardReportMaker::make()});
    sheet.open();
    sheet.clientField()->setText(QStringLiteral("Cliente Teste"));
    const auto target = folder.path() / "laudo.pdf";
    dialog.answerWith(target);
    QTest::keyClick(sheet.clientField(), Qt::Key_Return);
    EXPECT_TRUE(sheet.working());

    QElapsedTimer clock;
    clock.start();
    while (opener.opened.empty() && sheet.error() == std::nullopt && clock.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(sheet.error()) << *sheet.error();
    ASSERT_EQ(opener.opened, std::vector<std::filesystem::path>{target});
    ASSERT_EQ(dialog.requests().size(), 1u);
    EXPECT_EQ(dialog.requests()[0].suggestedName.toStdString(), LoadReportFileName::make(run, "Cliente Teste"));
    EXPECT_EQ(dialog.requests()[0].suggestedName.toStdString().rfind("Laudo_Bombardeio_Cliente_Teste_", 0), 0u);

    const auto info = test::outputOf("pdfinfo '" + target.string() + "' 2>&1");
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Kestrava"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:"), std::string::npos) << info;
    EXPECT_FALSE(sheet.isVisible());
}

}  // namespace
}  // namespace kestrava
