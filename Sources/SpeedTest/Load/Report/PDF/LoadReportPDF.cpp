#include "SpeedTest/Load/Report/PDF/LoadReportPDF.hpp"

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Charts/LoadChartPainter.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartPresenters.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportFooter.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapDiagram.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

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

// A figure drawn but not yet encoded: the two halves of its cost, one per turn.
struct Drawing {
    QImage image;
    double height = 0;
    std::string title;
    std::string caption;
};

Drawing drawing(const LoadChartModel& model, double height, std::string title, std::string caption) {
    return {chartImage(model, height), height, std::move(title), std::move(caption)};
}

std::optional<LoadReportChart> encoded(const std::optional<Drawing>& drawing) {
    if (!drawing) return std::nullopt;
    auto png = LoadReportPDF::png(drawing->image, drawing->height);
    if (!png) return std::nullopt;
    return LoadReportChart{drawing->title, drawing->caption, std::move(*png)};
}

std::optional<Drawing> pathDrawing(const LoadAnalysis& analysis) {
    if (!analysis.path || analysis.path->levels.size() < 2) return std::nullopt;
    return drawing(LoadChartPresenters::path(*analysis.path), LoadReportPDF::pathHeight, "Saúde por degrau",
                   "Cada barra é um degrau de conexões; a cor segue a faixa da saúde (verde = sem perda perceptível). "
                   "Barras claras: oscilação.");
}

std::optional<Drawing> mapDrawing(const LoadRunSummary& summary) {
    if (!summary.pathMap || summary.pathMap->nodes.size() < 2) return std::nullopt;
    return Drawing{PathMapDiagram::image(*summary.pathMap, LoadReportPDF::mapNodeWidth, reportPalette(),
                                         static_cast<int>(LoadReportPDF::figureWidth), LoadReportPDF::figureScale),
                   LoadReportPDF::mapHeight, "Mapa da rede", summary.pathMap->summaryLine()};
}

using Figure = std::function<Drawing()>;

// The timeline figures in their order, each rendered only when called; none
// below two samples.
std::vector<Figure> timelineFigures(const std::shared_ptr<const LoadRunSummary>& run) {
    const LoadRunSummary& summary = *run;
    std::vector<Figure> out;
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
    std::string connectionsCaption =
        path ? "Conexões abertas pelo computador (área), alvo da rampa (tracejado) e as vistas pelo Probe (linha "
               "fina). Linhas verticais: até onde não houve perda perceptível (verde) e o ponto de ruptura "
               "(vermelho), pelo caminho da carga."
             : "Conexões abertas pelo computador (área), alvo da rampa (tracejado) e as vistas pelo Probe (linha "
               "fina). Linhas verticais: níveis sustentados (verde) e ruptura (vermelho).";
    constexpr double h = LoadReportPDF::timelineHeight;
    // Stopped during calibration: no load connection was opened (the fill's
    // control group is none), so no chart of them.
    const bool loaded = !LoadAnalysis::stoppedInCalibration(summary);
    if (loaded)
        out.emplace_back([run, marks = std::move(marks), churn, caption = std::move(connectionsCaption)] {
            return drawing(LoadChartPresenters::connections(run->samples, run->settings.mode, marks), h,
                           churn ? "Conexões por segundo" : "Conexões abertas", caption);
        });
    std::optional<double> threshold;
    if (summary.settings.stopOnLatency) threshold = summary.referenceLatencyMs.value_or(0) + summary.settings.latencyMs;
    out.emplace_back([run, threshold] {
        return drawing(LoadChartPresenters::latency(run->samples, threshold), h, "Latência",
                       "Eco UDP (mediana e faixa até o p95), tempo de resposta (p95) e tempo para conectar (pontos), "
                       "em milissegundos.");
    });
    // Only a peak that was measured is drawn, and the caption says what ran.
    const LoadAnalysis::Ran ran = LoadAnalysis::whatRan(summary);
    const std::optional<double> peakDown = ran.downloadPeak ? summary.peakDownloadMbps : std::nullopt;
    const std::optional<double> peakUp = ran.uploadPeak ? summary.peakUploadMbps : std::nullopt;
    std::string throughputCaption =
        loaded ? "Recebido e enviado por este computador; tracejado: o pico medido antes das conexões."
        : peakDown || peakUp
            ? "Recebido e enviado por este computador enquanto media a velocidade; tracejado: o pico medido."
            : "Recebido e enviado por este computador enquanto media a velocidade.";
    out.emplace_back([run, peakDown, peakUp, caption = std::move(throughputCaption)] {
        return drawing(LoadChartPresenters::throughput(run->samples, peakDown, peakUp), h, "Vazão", caption);
    });
    const bool failed = std::any_of(summary.samples.begin(), summary.samples.end(),
                                    [](const LoadSample& s) { return s.failures.total() != 0; });
    if (failed) {
        out.emplace_back([run] {
            return drawing(LoadChartPresenters::failures(run->samples), h, "Falhas por segundo",
                           "Falhas ao abrir (laranja) e conexões que caíram (vermelho).");
        });
    }
    return out;
}

// What one report gathers while its figures are drawn, one per event-loop turn.
struct Job {
    LoadRunSummary summary;
    LoadAnalysis analysis;
    LoadReportInfo info;
    LoadReportIdentity identity;
    std::vector<LoadReportChart> charts;
    std::optional<LoadReportChart> pathChart;
    std::optional<LoadReportChart> mapFigure;
    std::optional<Drawing> drawn;
};

// Runs the steps from `next` on, each in its own turn of the event loop, so
// the window keeps drawing between them; dropped once `context` is gone. A
// real timer, not a zero one: those would run back to back ahead of due timers.
void runInTurns(QObject* context, const std::shared_ptr<std::vector<std::function<void()>>>& steps, size_t next) {
    if (next >= steps->size()) return;
    QTimer::singleShot(std::chrono::milliseconds(1), Qt::PreciseTimer, context, [context, steps, next] {
        (*steps)[next]();
        runInTurns(context, steps, next + 1);
    });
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
    for (const auto& make : timelineFigures(std::make_shared<const LoadRunSummary>(summary))) {
        if (auto chart = encoded(make())) out.push_back(std::move(*chart));
    }
    return out;
}

std::optional<LoadReportChart> LoadReportPDF::pathChart(const LoadAnalysis& analysis) {
    return encoded(pathDrawing(analysis));
}

std::optional<LoadReportChart> LoadReportPDF::mapFigure(const LoadRunSummary& summary) {
    return encoded(mapDrawing(summary));
}

void LoadReportPDF::make(const LoadRunSummary& summary, const LoadAnalysis& analysis, const LoadReportInfo& info,
                         const LoadReportIdentity& identity, QObject* context, Done done) {
    auto job = std::make_shared<Job>(Job{summary, analysis, info, identity, {}, {}, {}, {}});
    auto steps = std::make_shared<std::vector<std::function<void()>>>();
    for (Figure& draw : timelineFigures(std::make_shared<const LoadRunSummary>(summary))) {
        steps->emplace_back([job, draw = std::move(draw)] { job->drawn = draw(); });
        steps->emplace_back([job] {
            if (auto chart = encoded(job->drawn)) job->charts.push_back(std::move(*chart));
        });
    }
    steps->emplace_back([job] { job->drawn = pathDrawing(job->analysis); });
    steps->emplace_back([job] { job->pathChart = encoded(job->drawn); });
    steps->emplace_back([job] { job->drawn = mapDrawing(job->summary); });
    steps->emplace_back([job] { job->mapFigure = encoded(job->drawn); });
    steps->emplace_back([job, context, done = std::move(done)]() mutable {
        const std::string html =
            LoadReportHTML::make(job->summary, job->analysis, job->info, job->charts, job->pathChart, job->mapFigure,
                                 job->identity, std::chrono::system_clock::now());
        printHTML(html, context, [identity = job->identity, done = std::move(done)](Result result) {
            if (const auto* pdf = std::get_if<QByteArray>(&result)) {
                done(stampFooter(*pdf, identity, title));
            } else {
                done(std::move(result));
            }
        });
    });
    runInTurns(context != nullptr ? context : QCoreApplication::instance(), steps, 0);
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
