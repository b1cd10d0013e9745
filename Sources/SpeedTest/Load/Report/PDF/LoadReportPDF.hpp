#pragma once
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/Report/LoadReportChart.hpp"
#include "SpeedTest/Load/Report/LoadReportIdentity.hpp"
#include "SpeedTest/Load/Report/LoadReportInfo.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportPrinter.hpp"

#include <QByteArray>
#include <QImage>

#include <optional>
#include <string>
#include <vector>

class QObject;

namespace kestrava {

// One finished load run turned into the PDF of its report: chart images, the
// HTML document, the page print and the footer. All on the main thread, which
// stays live while the page prints.
struct LoadReportPDF {
    LoadReportPDF() = delete;

    using Result = LoadReportPrinter::Result;
    using Done = LoadReportPrinter::Done;

    static constexpr const char* title = "Laudo de teste de carga";
    // A figure is 640 pt wide plus 4 pt on every side, at 2.5 px per point: 1620 px.
    static constexpr double figureWidth = 640;
    static constexpr double figurePadding = 4;
    static constexpr double figureScale = 2.5;
    static constexpr double timelineHeight = 190;
    static constexpr double pathHeight = 150;
    static constexpr double mapHeight = 128;
    static constexpr double mapNodeWidth = 112;

    // Lets documents of any size print; call once before the QApplication is made.
    static void registerScheme() { LoadReportPrinter::registerScheme(); }

    // Calls `done` once with the stamped PDF or the error, unless `context` is
    // destroyed first (which abandons the report). Needs a QApplication.
    static void make(const LoadRunSummary& summary, const LoadAnalysis& analysis, const LoadReportInfo& info,
                     const LoadReportIdentity& identity, QObject* context, Done done);

    // The timeline figures, from none (fewer than two samples) to four.
    static std::vector<LoadReportChart> charts(const LoadRunSummary& summary);
    // "Saúde por degrau", with a load path of two steps or more.
    static std::optional<LoadReportChart> pathChart(const LoadAnalysis& analysis);
    // "Mapa da rede", with a path map of two nodes or more.
    static std::optional<LoadReportChart> mapFigure(const LoadRunSummary& summary);
    // `content` (drawn at the figure scale) centred in 640 × `height` pt,
    // shrunk to fit, padded and set on white; none when it does not encode.
    static std::optional<std::string> png(const QImage& content, double height);

    // The HTML printed to A4 bytes; `done` as for `make`.
    static void printHTML(const std::string& html, QObject* context, Done done);
    static Result stampFooter(const QByteArray& pdf, const LoadReportIdentity& identity, const std::string& title);
};

}  // namespace kestrava
