#include "SpeedTest/Views/Speed/SpeedHeroCard.hpp"

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/Charts/ChartLegend.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SpeedGauge.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Views/Speed/PlainTooltip.hpp"
#include "SpeedTest/Views/Speed/ThroughputChart.hpp"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kestrava {

namespace {
constexpr int stackBelow = 700;
}  // namespace

SpeedHeroCard::SpeedHeroCard(std::vector<PhaseSteps::Step> steps, QWidget* button, QWidget* parent)
    : SurfaceBox(SurfaceBox::Kind::card, 16, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16 + Surfaces::shadowMargin);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    steps_ = new PhaseSteps(std::move(steps), std::nullopt, {}, this);
    header->addWidget(steps_);
    header->addSpacing(8);
    // The status takes all the room the steps leave, at the row's end; it is
    // cut only when even that is too short.
    statusRow_ = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    spinner_ = new ActivitySpinner(10, statusRow_);
    status_ = new TextLabel({}, statusRow_);
    status_->setLabelFont(Typography::font(TextStyle::callout));
    status_->setTone(TextLabel::Tone::secondary);
    status_->setMaxLines(1);
    status_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    status_->setMinimumWidth(60);
    statusLayout->addStretch(1);
    statusLayout->addWidget(spinner_);
    statusLayout->addWidget(status_, 0);
    statusRow_->setVisible(false);
    statusRow_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->addWidget(statusRow_, 1);
    column->addLayout(header);
    // Where the steps leave too little room, the status gets a line of its own.
    statusLine_ = new QHBoxLayout;
    statusLine_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(statusLine_);
    header_ = header;

    middle_ = new QBoxLayout(QBoxLayout::LeftToRight);
    middle_->setSpacing(24);
    gaugeHolder_ = new QWidget(this);
    auto* gaugeLayout = new QVBoxLayout(gaugeHolder_);
    gaugeLayout->setContentsMargins(0, 0, 0, 0);
    gaugeHolder_->setMinimumSize(230, 230);
    gaugeHolder_->setMaximumSize(340, 330);
    gaugeHolder_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    middle_->addWidget(gaugeHolder_, 0, Qt::AlignCenter);

    auto* chartColumn = new QVBoxLayout;
    chartColumn->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    chartTitle_ = new TextLabel(QStringLiteral("Vazão"), this);
    chartTitle_->setLabelFont(Typography::font(TextStyle::headline));
    chartTitle_->setMaxLines(1);
    titleRow->addWidget(chartTitle_, 1);
    legend_ = new ChartLegend(ThroughputChart::legendItems(), this);
    titleRow->addWidget(legend_);
    chartColumn->addLayout(titleRow);
    chart_ = new ThroughputChart(this);
    chartColumn->addWidget(chart_, 1);
    footer_ = new TextLabel({}, this);
    footer_->setLabelFont(Typography::font(TextStyle::caption));
    footer_->setTone(TextLabel::Tone::secondary);
    footer_->setTabularDigits(true);
    footer_->setMaxLines(1);
    footer_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chartColumn->addWidget(footer_);
    middle_->addLayout(chartColumn, 1);
    column->addLayout(middle_);

    if (button) {
        buttonRow_ = new QWidget(this);
        auto* row = new QHBoxLayout(buttonRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        button->setParent(buttonRow_);
        row->addWidget(button);
        row->addStretch(1);
        column->addWidget(buttonRow_);
    }
    rebuildGauge();
}

void SpeedHeroCard::rebuildGauge() {
    const auto& g = content_.gauge;
    QWidget* old = gauge_;
    gauge_ = new SpeedGauge(g.mbps, QString::fromStdString(g.title.empty() ? std::string("Download") : g.title),
                            g.symbol.empty() ? std::string("arrow.down.circle.fill") : g.symbol,
                            Theme::mark(g.title.empty() ? DS::Metric::download : g.tint), SpeedGauge::stops(linkMbps_),
                            g.caption ? std::optional(QString::fromStdString(*g.caption)) : std::nullopt, g.running,
                            gaugeHolder_);
    gaugeHolder_->layout()->addWidget(gauge_);
    if (old) old->deleteLater();
    if (old) old->hide();
}

void SpeedHeroCard::apply(const LiveSpeedState& live, bool isRunning, const std::optional<SpeedTestResult>& result,
                          std::optional<double> linkMbps, const std::string& idleCaption) {
    const auto previous = content_;
    content_ = HeroCardContent::make(live, isRunning, result, idleCaption);
    steps_->setProgress(content_.currentStep, content_.completedSteps);
    statusRow_->setVisible(content_.status.has_value());
    placeStatus();
    status_->setText(QString::fromStdString(content_.status.value_or("")));
    PlainTooltip::set(*status_, content_.status.value_or(""));

    const auto& g = content_.gauge;
    const bool sameFace = previous.gauge.title == g.title && previous.gauge.symbol == g.symbol &&
                          previous.gauge.tint == g.tint && linkMbps_ == linkMbps;
    linkMbps_ = linkMbps;
    if (!sameFace || !gauge_) {
        rebuildGauge();
    } else {
        gauge_->setMbps(g.mbps);
        gauge_->setRunning(g.running);
        gauge_->setCaption(g.caption ? std::optional(QString::fromStdString(*g.caption)) : std::nullopt);
    }
    chartTitle_->setText(QString::fromStdString(content_.chartTitle));
    chart_->setPoints(content_.chartPoints, content_.elapsed);
    footer_->setText(QString::fromStdString(content_.footer));
    PlainTooltip::set(*footer_, content_.footer);
}

void SpeedHeroCard::placeStatus() {
    const int room = width() - 32 - steps_->sizeHint().width() - 8 - header_->spacing();
    const bool below = room < statusRow_->sizeHint().width();
    const bool isBelow = statusLine_->indexOf(statusRow_) >= 0;
    if (below == isBelow) return;
    if (below) {
        header_->removeWidget(statusRow_);
        statusLine_->addWidget(statusRow_, 1);
    } else {
        statusLine_->removeWidget(statusRow_);
        header_->addWidget(statusRow_, 1);
    }
}

void SpeedHeroCard::resizeEvent(QResizeEvent* event) {
    const bool stacked = event->size().width() < stackBelow;
    if (stacked != stacked_) {
        stacked_ = stacked;
        middle_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        // Above the chart the dial's open bottom would leave a band of
        // nothing: the holder is cut to the ring, which the gauge keeps whole.
        middle_->setSpacing(stacked ? 0 : 24);
        gaugeHolder_->setMinimumSize(230, stacked ? 200 : 230);
        gaugeHolder_->setMaximumSize(340, stacked ? stackedGaugeHeight : 330);
    }
    SurfaceBox::resizeEvent(event);
    placeStatus();
}

}  // namespace kestrava
