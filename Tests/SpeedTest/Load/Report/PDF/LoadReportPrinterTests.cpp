#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/LoadReportIdentity.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportFooter.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportPrinter.hpp"
#include "SpeedTest/Load/Report/PDF/ReportPDFSupport.hpp"
#include "Support/TempFolder.hpp"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

namespace kestrava {
namespace {

QApplication& app() { return test::reportApp(); }

using test::run;

// Waits, with the event loop running, for the printer's answer; ticks counts
// the timer shots meanwhile, which shows the main thread was never held.
std::optional<LoadReportPrinter::Result> printAndWait(LoadReportPrinter& printer, const QString& html, int& ticks,
                                                      bool stamped = true) {
    std::optional<LoadReportPrinter::Result> result;
    auto done = [&](LoadReportPrinter::Result r) { result = std::move(r); };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    if (stamped) {
        printer.printReport(html, LoadReportIdentity::standard(), "Laudo de teste de carga", done);
    } else {
        printer.print(html, done);
    }
    test::spinUntil([&] { return result.has_value(); });
    return result;
}

QString longDocument() {
    QString html = QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
        "body{margin:0;padding:0 42px;font:11px sans-serif}</style></head><body>");
    for (int i = 0; i < 140; ++i) html += QStringLiteral("<p>Linha %1 do laudo de teste</p>").arg(i);
    return html + QStringLiteral("</body></html>");
}

TEST(LoadReportPrinter, PrintsA4WithFooterAndInfoOnEveryPage) {
    app();
    testing::TempFolder folder;
    LoadReportPrinter printer;
    int ticks = 0;
    auto result = printAndWait(printer, longDocument(), ticks);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<QByteArray>(*result)) << std::get<LoadReportError>(*result).description();
    EXPECT_GT(ticks, 0);
    const QByteArray& pdf = std::get<QByteArray>(*result);
    const auto file = folder / "laudo.pdf";
    std::ofstream(file, std::ios::binary).write(pdf.constData(), pdf.size());

    const std::string info = run("pdfinfo '" + file.string() + "'");
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Laudo de teste de carga\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Author: +Kestrava\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Creator: +Kestrava\n"))) << info;
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info, pages, std::regex("Pages: +([0-9]+)"))) << info;
    const int count = std::stoi(pages[1]);
    EXPECT_GE(count, 2);

    const std::string left = LoadReportFooter::leftText(LoadReportIdentity::standard());
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        const std::string text = run("pdftotext -f " + n + " -l " + n + " '" + file.string() + "' -");
        EXPECT_NE(text.find("Página " + n + " de " + std::to_string(count)), std::string::npos) << text;
        EXPECT_NE(text.find(left), std::string::npos) << text;
    }

    // Word boxes in points: the footer and the body's 42 px padding both start 42 pt in.
    const std::string boxes = run("pdftotext -bbox '" + file.string() + "' -");
    const std::regex word("<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    int footers = 0;
    int lines = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]);
        const std::string w = (*it)[2];
        if (w == "Kestrava") {
            ++footers;
            EXPECT_NEAR(x, 42.0, 0.6);
        } else if (w == "Linha") {
            ++lines;
            EXPECT_NEAR(x, 42.0, 1.0);
        }
    }
    EXPECT_EQ(footers, count);
    EXPECT_EQ(lines, 140);

    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        EXPECT_NE(entry.path().filename().string().rfind("laudo-", 0), 0u) << entry.path();
    }
}

TEST(LoadReportPrinter, StalledPageTimesOutWithTheFailureText) {
    app();
    LoadReportPrinter printer(std::chrono::milliseconds(3000));
    int ticks = 0;
    auto result = printAndWait(printer, QStringLiteral("<html><body><script>for(;;){}</script></body></html>"), ticks);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<LoadReportError>(*result));
    EXPECT_EQ(std::get<LoadReportError>(*result).description(),
              "Não foi possível gerar o laudo: a impressão em PDF falhou");
    EXPECT_GT(ticks, 10);

    // The printer is usable again after a time-out.
    LoadReportPrinter next;
    auto again = printAndWait(next, QStringLiteral("<p>ok</p>"), ticks, false);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(std::holds_alternative<QByteArray>(*again));
}

TEST(LoadReportPrinter, PrintsTheReportDocumentWithItsChartAtFullResolution) {
    app();
    QImage image(1620, 495, QImage::Format_RGB32);
    image.fill(QColor(0x17, 0x69, 0xaa));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    LoadRunSummary record;
    record.peakLevel = 2000;
    record.peakActive = 2000;
    const std::string html =
        LoadReportHTML::make(record, {}, {"Cliente <X>", "", "", ""}, {{"Latência", "Eco UDP", png.toStdString()}},
                             LoadReportIdentity::standard(), std::chrono::system_clock::now());
    LoadReportPrinter printer;
    int ticks = 0;
    auto result = printAndWait(printer, QString::fromStdString(html), ticks);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<QByteArray>(*result)) << std::get<LoadReportError>(*result).description();
    testing::TempFolder folder;
    const auto file = folder / "laudo.pdf";
    const QByteArray& pdf = std::get<QByteArray>(*result);
    std::ofstream(file, std::ios::binary).write(pdf.constData(), pdf.size());
    const std::string text = run("pdftotext '" + file.string() + "' -");
    EXPECT_NE(text.find("Teste de carga com 2.000 conexões simultâneas"), std::string::npos) << text;
    EXPECT_NE(text.find("Cliente <X>"), std::string::npos) << text;
    EXPECT_NE(text.find("Resultado da análise"), std::string::npos) << text;
    EXPECT_NE(text.find("Página 1 de "), std::string::npos) << text;
    const std::string images = run("pdfimages -list '" + file.string() + "'");
    EXPECT_TRUE(std::regex_search(images, std::regex("image +1620 +495 "))) << images;
}

TEST(LoadReportPrinter, LoadsNothingFromOutside) {
    app();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(address.sin_port));
    LoadReportPrinter printer;
    int ticks = 0;
    auto result = printAndWait(printer,
                               QStringLiteral("<link rel=\"stylesheet\" href=\"%1a.css\"><img src=\"%1b.png\">"
                                              "<iframe src=\"%1c\"></iframe><p>ok</p>")
                                   .arg(url),
                               ticks, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<QByteArray>(*result));
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0);  // nobody knocked
    ::close(listener);
}

TEST(LoadReportFooter, RejectsBytesThatAreNoPDF) {
    app();
    const auto result = LoadReportFooter::stamp(QByteArray("not a pdf"), LoadReportIdentity::standard(), "x");
    ASSERT_TRUE(std::holds_alternative<LoadReportError>(result));
    EXPECT_EQ(std::get<LoadReportError>(result).reason, "PDF inválido");
}

}  // namespace
}  // namespace kestrava
