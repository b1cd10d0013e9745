#include "SpeedTest/Views/History/HistoryChartCard.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "DesignSystem/Charts/ChartLegend.hpp"
#include "DesignSystem/Charts/ChartView.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Views/History/Logic/HistoryChartData.hpp"

namespace kestrava {

namespace {

// The x axis counts local hours (hour labels) or local days (day labels),
// so that its round ticks fall on whole hours or midnights.
double axisValue(SpeedTestResult::Date date, double unit) {
    const double seconds = std::chrono::duration<double>(date.time_since_epoch()).count();
    const auto local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000));
    return (seconds + local.offsetFromUtc()) / unit;
}

QWidget* accessoryRow(TextLabel*& note) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new ChartLegend({{QStringLiteral("Download"), Theme::toQColor(DS::Metric::download)},
                                       {QStringLiteral("Upload"), Theme::toQColor(DS::Metric::upload)}}));
    note = new TextLabel(QStringLiteral("tracejado = rede local"));
    note->setLabelFont(Typography::font(TextStyle::caption));
    note->setTone(TextLabel::Tone::secondary);
    note->setMaxLines(1);
    layout->addWidget(note);
    return row;
}

}  // namespace

HistoryChartCard::HistoryChartCard(QWidget* parent)
    : Card(QStringLiteral("Velocidade ao longo do tempo"), std::string("chart.xyaxis.line"), 16,
           accessoryRow(dashNote_), parent),
      chart_(new ChartView) {
    chart_->setFixedHeight(200);
    chart_->setAccessibleName(QStringLiteral("Download e upload de cada teste ao longo do tempo"));
    addContent(chart_);
}

void HistoryChartCard::setResults(const std::vector<SpeedTestResult>& results) {
    dashNote_->setVisible(HistoryChartData::kinds(results).size() == 2);
    chart_->setContent(makeSpec(results));
}

ChartContent HistoryChartCard::makeSpec(const std::vector<SpeedTestResult>& results) {
    ChartContent content;
    content.accessibleName = QStringLiteral("Download e upload de cada teste ao longo do tempo");
    const auto points = HistoryChartData::points(results);
    const bool time = HistoryChartData::labelsShowTime(results);
    const double unit = time ? 3600 : 86400;
    double low = 0, high = 1, top = 0;
    if (!results.empty()) {
        const auto [a, b] = std::minmax_element(results.begin(), results.end(),
                                                [](const auto& x, const auto& y) { return x.date() < y.date(); });
        low = axisValue(a->date(), unit);
        high = axisValue(b->date(), unit);
        if (high <= low) {
            low -= 0.5;
            high += 0.5;
        }
    }
    for (const auto& p : points) top = std::max(top, p.mbps);
    content.x.scale = {low, high};
    content.x.desiredTicks = 6;
    content.x.label = [time, unit](double value) {
        // A tick between two midnights would repeat its day: no label.
        if (!time && std::abs(value - std::round(value)) > 1e-6) return std::string();
        // Back from local units to a wall-clock time shown in UTC terms.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(value * unit * 1000), Qt::UTC);
        const QLocale locale(QStringLiteral("pt_BR"));
        return locale.toString(when, time ? QStringLiteral("HH:mm") : QStringLiteral("d MMM")).toStdString();
    };
    content.y.scale = {0, top > 0 ? top * 1.1 : 1};
    content.y.label = [](double v) { return HistoryChartData::yLabel(v); };
    for (auto kind : HistoryChartData::kinds(results)) {
        for (auto direction : {SpeedDirection::download, SpeedDirection::upload}) {
            ChartContent::Series series;
            series.name = QString::fromStdString(HistoryChartData::seriesName(kind, direction));
            const QColor full =
                Theme::toQColor(direction == SpeedDirection::download ? DS::Metric::download : DS::Metric::upload);
            series.color = Theme::withOpacity(full, 0.65);
            series.lineWidth = 1.5;
            series.smooth = false;
            if (kind == SpeedTestKind::lan) series.dashes = {5 / 1.5, 4 / 1.5};
            for (const auto& p : points)
                if (p.kind == kind && p.direction == direction)
                    series.points.push_back({axisValue(p.date, unit), p.mbps});
            if (series.points.empty()) continue;
            // The marks in the full colour, over the faded line.
            ChartContent::Series marks = series;
            marks.line = false;
            marks.color = full;
            marks.marker = kind == SpeedTestKind::lan ? ChartContent::Marker::square : ChartContent::Marker::circle;
            marks.markerSize = 5.3;  // an area of about 28 square points
            content.series.push_back(std::move(series));
            content.series.push_back(std::move(marks));
        }
    }
    return content;
}

}  // namespace kestrava
