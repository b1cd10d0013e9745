#include "SpeedTest/Views/History/HistoryChartCard.hpp"

#include "DesignSystem/Logic/RateAxis.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QResizeEvent>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "DesignSystem/Charts/ChartLegend.hpp"
#include "DesignSystem/Charts/ChartView.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Views/History/Logic/HistoryChartData.hpp"

namespace kestrava {

namespace {

// The local UTC offset of every instant in a span, from the zone's offset
// changes inside it: a local-time lookup per point reads the zone file's
// status each time, which over a full history costs more than a frame.
class LocalOffsets {
public:
    LocalOffsets(qint64 fromMs, qint64 toMs) : zone_(QTimeZone::systemTimeZone()) {
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(fromMs, Qt::UTC);
        exact_ = !zone_.isValid() || !zone_.hasTransitions();
        if (exact_) return;
        first_ = zone_.offsetFromUtc(from);
        for (const auto& change : zone_.transitions(from, QDateTime::fromMSecsSinceEpoch(toMs, Qt::UTC)))
            changes_.emplace_back(change.atUtc.toMSecsSinceEpoch(), change.offsetFromUtc);
    }
    int at(qint64 ms) const {
        if (exact_) return QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
        const auto after = std::upper_bound(changes_.begin(), changes_.end(), ms,
                                            [](qint64 t, const auto& change) { return t < change.first; });
        return after == changes_.begin() ? first_ : std::prev(after)->second;
    }

private:
    QTimeZone zone_;
    bool exact_ = true;
    int first_ = 0;
    std::vector<std::pair<qint64, int>> changes_;
};

qint64 msOf(SpeedTestResult::Date date) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

// The x axis counts local seconds, so that its round ticks fall on whole
// minutes, hours or midnights of the wall clock.
double axisValue(SpeedTestResult::Date date, const LocalOffsets& offsets) {
    const double seconds = std::chrono::duration<double>(date.time_since_epoch()).count();
    return seconds + offsets.at(msOf(date));
}

constexpr double day = 86400;
// Tests closer together than this are drawn over a span this wide, so that
// no two ticks fall within one minute.
constexpr double shortestSpan = 600;
// About one date or time label per this many points of chart width.
constexpr int pointsPerTick = 110;

bool atMidnight(double localSeconds) {
    const double intoDay = std::fmod(localSeconds, day);
    return std::abs(intoDay) < 0.5 || std::abs(intoDay - day) < 0.5;
}

QWidget* accessoryRow(TextLabel*& note) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new ChartLegend({{QStringLiteral("Download"), Theme::mark(DS::Metric::download)},
                                       {QStringLiteral("Upload"), Theme::mark(DS::Metric::upload)}}));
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
    // The y axis' title, over its labels on the leading side.
    axisTitle_ = new TextLabel(QStringLiteral("Mbps"));
    axisTitle_->setLabelFont(Typography::font(TextStyle::caption));
    axisTitle_->setTone(TextLabel::Tone::secondary);
    axisTitle_->setMaxLines(1);
    addContent(axisTitle_);
    addContent(chart_);
    // On a narrow card the dash note leaves the header for the title's sake
    // and reads under the chart.
    noteBelow_ = new TextLabel(QStringLiteral("tracejado = rede local"));
    noteBelow_->setLabelFont(Typography::font(TextStyle::caption));
    noteBelow_->setTone(TextLabel::Tone::secondary);
    noteBelow_->setMaxLines(0);
    noteBelow_->hide();
    addContent(noteBelow_);
}

int HistoryChartCard::xTicks(double spanSeconds, bool dayLabels, int width) {
    const int byWidth = width > 0 ? std::clamp(width / pointsPerTick, 2, 6) : 6;
    // Whole days: about one tick a day when the span is short enough for it.
    if (dayLabels) return std::clamp(static_cast<int>(spanSeconds / day) + 1, 1, byWidth);
    return byWidth;
}

void HistoryChartCard::setResults(const std::vector<SpeedTestResult>& results) {
    bothKinds_ = HistoryChartData::kinds(results).size() == 2;
    dayLabels_ = !results.empty() && !HistoryChartData::labelsShowTime(results);
    placeNote();
    ChartContent content = makeSpec(results, chart_->width());
    // The axis' title names the unit its labels are written in.
    axisTitle_->setText(QString::fromStdString(RateAxis::forTop(content.y.scale.upper).unit));
    chart_->setContent(std::move(content));
}

void HistoryChartCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    placeNote();
    fitTicks();
}

// As many time ticks as the chart's width has room for labels.
void HistoryChartCard::fitTicks() {
    const ChartContent& shown = chart_->content();
    const int wanted = xTicks(shown.x.scale.upper - shown.x.scale.lower, dayLabels_, chart_->width());
    if (wanted == shown.x.desiredTicks) return;
    ChartContent content = shown;
    content.x.desiredTicks = wanted;
    chart_->setContent(std::move(content));
}

void HistoryChartCard::placeNote() {
    const bool narrow = width() < noteBelowWidth;
    dashNote_->setVisible(bothKinds_ && !narrow);
    noteBelow_->setVisible(bothKinds_ && narrow);
}

ChartContent HistoryChartCard::makeSpec(const std::vector<SpeedTestResult>& results, int width) {
    ChartContent content;
    content.accessibleName = QStringLiteral("Download e upload de cada teste ao longo do tempo");
    // Day and month from a 48-hour span on; hour and minute below it.
    const bool days = !results.empty() && !HistoryChartData::labelsShowTime(results);
    double low = 0, high = 1, top = 0;
    // Oldest first, ties in the history's order: the order the series are drawn in.
    std::vector<const SpeedTestResult*> byDate;
    byDate.reserve(results.size());
    for (const auto& r : results) byDate.push_back(&r);
    std::stable_sort(byDate.begin(), byDate.end(), [](const auto* a, const auto* b) { return a->date() < b->date(); });
    std::optional<LocalOffsets> offsets;
    if (!byDate.empty()) {
        offsets.emplace(msOf(byDate.front()->date()), msOf(byDate.back()->date()));
        low = axisValue(byDate.front()->date(), *offsets);
        high = axisValue(byDate.back()->date(), *offsets);
        if (high - low < shortestSpan) {
            const double middle = (low + high) / 2;
            low = middle - shortestSpan / 2;
            high = middle + shortestSpan / 2;
        }
    }
    content.x.scale = {low, high};
    // Steps of whole minutes, of hours that divide a day, or of whole days.
    content.x.scale.timeSteps = true;
    content.x.desiredTicks = xTicks(high - low, days, width);
    content.x.label = [days](double value) {
        const bool midnight = atMidnight(value);
        // A day tick between two midnights would repeat its day: no label.
        if (days && !midnight) return std::string();
        // Back from local seconds to a wall-clock time shown in UTC terms.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(value * 1000)), Qt::UTC);
        const QLocale locale(QStringLiteral("pt_BR"));
        // Hours of several days name each new day at its midnight.
        return locale.toString(when, midnight ? QStringLiteral("d MMM") : QStringLiteral("HH:mm")).toStdString();
    };
    for (auto kind : HistoryChartData::kinds(results)) {
        for (auto direction : {SpeedDirection::download, SpeedDirection::upload}) {
            ChartContent::Series series;
            series.name = QString::fromStdString(HistoryChartData::seriesName(kind, direction));
            const QColor full =
                Theme::mark(direction == SpeedDirection::download ? DS::Metric::download : DS::Metric::upload);
            series.color = Theme::withOpacity(full, 0.65);
            series.lineWidth = 1.5;
            series.smooth = false;
            if (kind == SpeedTestKind::lan) series.dashes = {5 / 1.5, 4 / 1.5};
            series.points.reserve(byDate.size());
            for (const auto* r : byDate) {
                if (r->kind() != kind) continue;
                const auto& transfer = direction == SpeedDirection::download ? r->download : r->upload;
                if (!transfer) continue;
                series.points.push_back({axisValue(r->date(), *offsets), transfer->mbps});
                top = std::max(top, transfer->mbps);
            }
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
    content.y.scale = {0, top > 0 ? top * 1.1 : 1};
    const RateAxis rate = RateAxis::forTop(content.y.scale.upper);
    content.y.label = [rate](double mbps) { return rate.label(mbps); };
    return content;
}

}  // namespace kestrava
