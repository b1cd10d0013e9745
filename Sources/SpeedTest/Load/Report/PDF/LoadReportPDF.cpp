#include "SpeedTest/Load/Report/PDF/LoadReportPDF.hpp"

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportFooter.hpp"
#include "SpeedTest/Load/Views/LoadChartPainter.hpp"
#include "SpeedTest/Load/Views/Logic/LoadChartPresenters.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapDiagram.hpp"

#include <QBuffer>
#include <QObject>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kestrava {

namespace {

// The report is printed light whatever the desktop's appearance, on white.
QPalette reportPalette() {
    QPalette palette = Theme::palette(Appearance::light);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    return palette;
}

QImage chartImage(const LoadChartModel& model, double height) {
    const double scale = LoadReportPDF::figureScale;
    QImage image(static_cast<int>(std::lround(LoadReportPDF::figureWidth * scale)),
                 static_cast<int>(std::lround(height * scale)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    LoadChartPainter(model, reportPalette()).paint(painter, QRectF(0, 0, LoadReportPDF::figureWidth, height));
    painter.end();
    return image;
}

std::optional<LoadReportChart> figure(const LoadChartModel& model, double height, std::string title,
                                      std::string caption) {
    auto png = LoadReportPDF::png(chartImage(model, height), height);
    if (!png) return std::nullopt;
    return LoadReportChart{std::move(title), std::move(caption), std::move(*png)};
}

}  // namespace

std::optional<std::string> LoadReportPDF::png(const QImage& content, double height) {
    if (content.isNull() || height <= 0) return std::nullopt;
    const QSizeF frame(figureWidth, height);
    const QSizeF outer(figureWidth + 2 * figurePadding, height + 2 * figurePadding);
    QImage image(static_cast<int>(std::lround(outer.width() * figureScale)),
                 static_cast<int>(std::lround(outer.height() * figureScale)), QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    image.setDevicePixelRatio(figureScale);
    image.fill(Qt::white);
    QSizeF size = content.deviceIndependentSize();
    if (size.width() > frame.width() || size.height() > frame.height()) {
        size = size.scaled(frame, Qt::KeepAspectRatio);
    }
    const QRectF target(QPointF(figurePadding + (frame.width() - size.width()) / 2,
                                figurePadding + (frame.height() - size.height()) / 2),
                        size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, content);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return bytes.toStdString();
}

std::vector<LoadReportChart> LoadReportPDF::charts(const LoadRunSummary& summary) {
    std::vector<LoadReportChart> out;
    if (summary.samples.size() < 2) return out;
    const std::optional<LoadPath> path = summary.loadPath();
    std::vector<LoadEvent> marks;
    if (path) {
        marks = path->marks();
    } else {
        for (const LoadEvent& e : summary.events) {
            if (e.kind == LoadEvent::Kind::stable || e.kind == LoadEvent::Kind::breach) marks.push_back(e);
        }
    }
    const bool churn = summary.settings.mode == LoadModeChoice::churn;
    const std::string connectionsCaption =
        path ? "Conexões abertas pelo computador (área), alvo da rampa (tracejado) e as vistas pelo Probe (linha "
               "fina). Linhas verticais: até onde não houve perda perceptível (verde) e o ponto de ruptura "
               "(vermelho), pelo caminho da carga."
             : "Conexões abertas pelo computador (área), alvo da rampa (tracejado) e as vistas pelo Probe (linha "
               "fina). Linhas verticais: níveis sustentados (verde) e ruptura (vermelho).";
    auto add = [&out](std::optional<LoadReportChart> chart) {
        if (chart) out.push_back(std::move(*chart));
    };
    add(figure(LoadChartPresenters::connections(summary.samples, summary.settings.mode, marks), timelineHeight,
               churn ? "Conexões por segundo" : "Conexões abertas", connectionsCaption));
    std::optional<double> threshold;
    if (summary.settings.stopOnLatency) threshold = summary.referenceLatencyMs.value_or(0) + summary.settings.latencyMs;
    add(figure(LoadChartPresenters::latency(summary.samples, threshold), timelineHeight, "Latência",
               "Eco UDP (mediana e faixa até o p95), tempo de resposta (p95) e tempo para conectar (pontos), em "
               "milissegundos."));
    add(figure(LoadChartPresenters::throughput(summary.samples, summary.peakDownloadMbps, summary.peakUploadMbps),
               timelineHeight, "Vazão",
               "Recebido e enviado por este computador; tracejado: o pico medido antes das conexões."));
    const bool failed = std::any_of(summary.samples.begin(), summary.samples.end(),
                                    [](const LoadSample& s) { return s.failures.total() != 0; });
    if (failed) {
        add(figure(LoadChartPresenters::failures(summary.samples), timelineHeight, "Falhas por segundo",
                   "Falhas ao abrir (laranja) e conexões que caíram (vermelho)."));
    }
    return out;
}

std::optional<LoadReportChart> LoadReportPDF::pathChart(const LoadAnalysis& analysis) {
    if (!analysis.path || analysis.path->levels.size() < 2) return std::nullopt;
    return figure(LoadChartPresenters::path(*analysis.path), pathHeight, "Saúde por degrau",
                  "Cada barra é um degrau de conexões; a cor segue a faixa da saúde (verde = sem perda perceptível). "
                  "Barras claras: oscilação.");
}

std::optional<LoadReportChart> LoadReportPDF::mapFigure(const LoadRunSummary& summary) {
    if (!summary.pathMap || summary.pathMap->nodes.size() < 2) return std::nullopt;
    const QImage diagram = PathMapDiagram::image(*summary.pathMap, mapNodeWidth, reportPalette(),
                                                 static_cast<int>(figureWidth), figureScale);
    auto png = LoadReportPDF::png(diagram, mapHeight);
    if (!png) return std::nullopt;
    return LoadReportChart{"Mapa da rede", summary.pathMap->summaryLine(), std::move(*png)};
}

void LoadReportPDF::make(const LoadRunSummary& summary, const LoadAnalysis& analysis, const LoadReportInfo& info,
                         const LoadReportIdentity& identity, QObject* context, Done done) {
    const std::string html = LoadReportHTML::make(summary, analysis, info, charts(summary), pathChart(analysis),
                                                  mapFigure(summary), identity, std::chrono::system_clock::now());
    printHTML(html, context, [identity, done = std::move(done)](Result result) {
        if (const auto* pdf = std::get_if<QByteArray>(&result)) {
            done(stampFooter(*pdf, identity, title));
        } else {
            done(std::move(result));
        }
    });
}

void LoadReportPDF::printHTML(const std::string& html, QObject* context, Done done) {
    // Owned by `context` until it answers, then let go outside its own callback.
    auto* printer = new LoadReportPrinter(LoadReportPrinter::standardTimeout, context);
    QPointer<LoadReportPrinter> guard(printer);
    printer->print(QString::fromStdString(html), [guard, done = std::move(done)](Result result) {
        if (guard) guard->deleteLater();
        done(std::move(result));
    });
}

LoadReportPDF::Result LoadReportPDF::stampFooter(const QByteArray& pdf, const LoadReportIdentity& identity,
                                                 const std::string& title) {
    return LoadReportFooter::stamp(pdf, identity, title);
}

}  // namespace kestrava
