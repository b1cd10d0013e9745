#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/RunRecords.hpp"
#include "SpeedTest/Load/Report/LoadReportIdentity.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportPDF.hpp"
#include "SpeedTest/Load/Report/PDF/ReportPDFSupport.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrava {
namespace {

// A run with something to say in every section: Wi-Fi, a queue, loss, slow
// answers and busy computers give ten tips; peaks of 956 / 954 Mbps.
LoadRunSummary busyRun() {
    LoadRunSummary run = testing::fullRun();
    run.interface = "Wi-Fi (wlan0)";
    run.referenceLatencyMs = 80;
    run.typicalEchoP95Ms = 140;
    run.typicalResponseP95Ms = 420;
    run.worstResponseP99Ms = 900;
    run.typicalConnectP95Ms = 1500;
    run.probeCPUPeak = 95;
    run.macCPUPeak = 96;
    run.peakDownloadMbps = 956;
    run.peakUploadMbps = 954;
    run.failures.connectTimeout = 40;
    run.failures.stalled = 30;
    for (auto& s : run.samples) {
        s.echoSent = 100;
        s.echoLost = 6;
    }
    return run;
}

std::optional<std::string> printed(const LoadRunSummary& run, const std::filesystem::path& file) {
    test::reportApp();
    std::optional<LoadReportPDF::Result> result;
    QObject owner;
    LoadReportPDF::make(run, LoadAnalysis::analyze(run), LoadReportInfo{"Cliente", "Sala", "", ""},
                        LoadReportIdentity::standard(), &owner,
                        [&](LoadReportPDF::Result r) { result = std::move(r); });
    test::spinUntil([&] { return result.has_value(); });
    if (!result || !std::holds_alternative<QByteArray>(*result)) return std::nullopt;
    const QByteArray& pdf = std::get<QByteArray>(*result);
    std::ofstream(file, std::ios::binary).write(pdf.constData(), pdf.size());
    return test::run("pdftotext -layout '" + file.string() + "' -");
}

// The text with every run of blanks and line ends as one space.
std::string flat(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

std::vector<std::string> pages(const std::string& text) {
    std::vector<std::string> out{""};
    for (char c : text) {
        if (c == '\f')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::size_t lines(const std::string& page) {
    std::size_t n = 0;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \t") != std::string::npos) ++n;
    return n;
}

std::size_t pageOf(const std::vector<std::string>& all, const std::string& needle) {
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].find(needle) != std::string::npos) return i;
    return all.size();
}

// Headings stay with what they head, no page is left nearly empty before the
// analysis, and an arrow never ends a line apart from its number.
TEST(LoadReportLayout, HeadingsStayWithTheirContentAndArrowsWithTheirNumbers) {
    testing::TempFolder folder;
    const auto file = folder / "laudo.pdf";
    const LoadRunSummary run = busyRun();
    const auto text = printed(run, file);
    ASSERT_TRUE(text.has_value());
    // Kept beside the build for a look at the pages (pdftoppm).
    std::filesystem::copy_file(file, std::filesystem::current_path() / "report-layout.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    const auto all = pages(*text);

    const auto firstTip = LoadAnalysis::analyze(run).tips().front().title;
    const auto tipsAt = pageOf(all, "Dicas de melhoria");
    ASSERT_LT(tipsAt, all.size());
    EXPECT_EQ(pageOf(all, "O que pode ser feito a partir do que o teste encontrou"), tipsAt);
    EXPECT_EQ(pageOf(all, firstTip.substr(0, 30)), tipsAt) << firstTip;

    const auto resultAt = pageOf(all, "Resultado da análise");
    ASSERT_LT(resultAt, all.size());
    ASSERT_GT(resultAt, 0u);
    EXPECT_GT(lines(all[resultAt - 1]), 12u) << all[resultAt - 1];

    const std::string plain = test::run("pdftotext '" + file.string() + "' -");
    std::istringstream in(plain);
    std::string previous;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\xa0' || line.back() == '\xc2')) line.pop_back();
        const bool arrowLast = line.ends_with("↓") || line.ends_with("↑");
        EXPECT_FALSE(arrowLast) << line;
        // A line that opens with a unit after one that ended on a number split the pair.
        const bool numberLast = !previous.empty() && previous.back() >= '0' && previous.back() <= '9';
        if (numberLast) {
            for (const std::string unit :
                 {"ms", "s", "min", "kB", "KB", "MB", "B", "Mbps", "Gbps", "Kbps", "conexões", "%", "h"}) {
                const bool opens =
                    line.rfind(unit, 0) == 0 &&
                    (line.size() == unit.size() || !std::isalpha(static_cast<unsigned char>(line[unit.size()])));
                EXPECT_FALSE(opens) << previous << " / " << line;
            }
        }
        if (!line.empty()) previous = line;
    }
    EXPECT_NE(plain.find("956"), std::string::npos);
}

// Stopped while measuring the upload peak, with a fill asked for: the printed
// report says so, shows no grade and draws no connections that never opened,
// and claims no fill and no upload peak that never ran.
TEST(LoadReportLayout, ACalibrationStopPrintsAsSuch) {
    LoadRunSummary run = testing::bareRun();
    run.endReason = LoadEndReason::user;
    run.settings = LoadSettings::normal(1000);
    run.peakLevel = 1000;
    run.peakDownloadMbps = 80100;
    run.backgroundPercent = 80;  // as the records of this stop were stored
    run.idleEchoMs = 0.5;
    run.peakRxMbps = 80100;
    for (int i = 0; i < 6; ++i) {
        LoadSample s;
        s.t = i;
        s.stage = i < 3 ? LoadStage::peakDownload : LoadStage::peakUpload;
        s.echoMs = 0.5;
        s.rxMbps = i < 3 ? 80100 : 0;
        s.txMbps = 0;
        run.samples.push_back(s);
    }
    testing::TempFolder folder;
    const auto text = printed(run, folder / "calibracao.pdf");
    ASSERT_TRUE(text.has_value());
    std::filesystem::copy_file(folder / "calibracao.pdf", std::filesystem::current_path() / "report-calibration.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_NE(text->find("Teste de carga interrompido durante a calibração"), std::string::npos) << *text;
    EXPECT_NE(text->find("sem nota"), std::string::npos);
    EXPECT_EQ(text->find("1.000 conexões"), std::string::npos);
    EXPECT_EQ(text->find("Conexões abertas"), std::string::npos);
    EXPECT_EQ(text->find("Como a nota foi calculada"), std::string::npos);
    EXPECT_EQ(text->find("manteve a rede"), std::string::npos) << *text;
    EXPECT_EQ(text->find("rede no limite"), std::string::npos);
    EXPECT_EQ(text->find("de download e de upload"), std::string::npos);
    EXPECT_NE(text->find("velocidade máxima de download entre os dois"), std::string::npos);
    EXPECT_EQ(text->find("antes das conexões"), std::string::npos) << "no connection came after";
    EXPECT_EQ(text->find("↑ 0"), std::string::npos) << "no upload figure was measured";
}

// Stopped during the fill, its control group of 100 connections open: the
// printed report is a calibration stop's, not a failed load test's, and the
// control group's figures are named as its own.
TEST(LoadReportLayout, AStopDuringTheFillPrintsAsACalibrationStop) {
    LoadRunSummary run = testing::bareRun();
    run.endReason = LoadEndReason::user;
    run.settings = LoadSettings::normal(1000);
    run.settings.backgroundEnabled = true;
    run.peakLevel = 1000;
    run.peakActive = 100;  // as records kept the control group before it was told apart
    run.attempts = 100;
    run.accepted = 100;
    run.peakDownloadMbps = 28.6;
    run.peakUploadMbps = 20;
    run.backgroundPercent = 80;
    run.backgroundTargetRxMbps = 22.9;
    run.backgroundTargetTxMbps = 16;
    run.idleEchoMs = 0.5;
    run.peakRxMbps = 28.6;
    run.peakTxMbps = 20;
    // The probe counted the control group with the 32 transfers of the peaks and the fill.
    ProbeLoadResult probe;
    probe.accepted = 132;
    run.probeResult = probe;
    for (int i = 0; i < 10; ++i) {
        LoadSample s;
        s.t = i;
        s.stage = i < 3 ? LoadStage::peakDownload : (i < 6 ? LoadStage::peakUpload : LoadStage::filling);
        s.echoMs = 0.5;
        s.rxMbps = i < 3 ? 28.6 : (i < 6 ? 0 : 22.9);
        s.txMbps = i < 3 ? 0 : (i < 6 ? 20 : 16);
        if (s.stage == LoadStage::filling) {
            s.active = 100;
            s.attempts = s.accepted = i == 6 ? 100 : 0;
            s.backgroundRxMbps = 22.9;
            s.backgroundTxMbps = 16;
        }
        run.samples.push_back(s);
    }
    testing::TempFolder folder;
    const auto text = printed(run, folder / "enchendo.pdf");
    ASSERT_TRUE(text.has_value());
    std::filesystem::copy_file(folder / "enchendo.pdf", std::filesystem::current_path() / "report-fill-stop.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_NE(text->find("Teste de carga interrompido durante a calibração"), std::string::npos) << *text;
    EXPECT_NE(text->find("sem nota"), std::string::npos);
    EXPECT_EQ(text->find("100 conexões simultâneas"), std::string::npos);
    EXPECT_EQ(text->find("Houve falhas nas próprias conexões"), std::string::npos);
    EXPECT_EQ(text->find("abriu conexões em degraus"), std::string::npos);
    EXPECT_EQ(text->find("Como a nota foi calculada"), std::string::npos);
    EXPECT_NE(text->find("Grupo de controle"), std::string::npos);
    // Its key wraps in the key column: "No Probe (grupo de controle" over "e transferências)".
    const std::string printedText = flat(*text);
    EXPECT_NE(printedText.find("No Probe (grupo de controle 132 aceitas"), std::string::npos) << *text;
    EXPECT_NE(printedText.find("caíram e transferências)"), std::string::npos) << *text;
    EXPECT_EQ(text->find("Conexões abertas"), std::string::npos) << "no chart of load connections";
    EXPECT_NE(text->find("Depois manteve a rede a 80%"), std::string::npos) << "the fill ran";
}

}  // namespace
}  // namespace kestrava
