#include "SpeedTest/Load/Views/Screen/Dashboard/LoadTimelineCard.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QPushButton>
#include <QResizeEvent>

#include "DesignSystem/SegmentedControl.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartPresenters.hpp"
#include "SpeedTest/Load/Views/LoadChartSection.hpp"
#include "SpeedTest/Load/Views/LoadChartView.hpp"

namespace kestrava {

namespace {

// Below this width the failures and throughput charts stand one below the other.
constexpr int pairWidth = 640;

std::vector<LoadChartSection::LegendEntry> entries(const std::vector<LoadDashboardContent::LegendItem>& legend) {
    std::vector<LoadChartSection::LegendEntry> out;
    for (const auto& item : legend) {
        const auto color = item.color;
        const double opacity = item.opacity;
        out.push_back({QString::fromStdString(item.name), [color, opacity](const QPalette& p) {
                           const QColor c = color ? Theme::mark(*color) : Theme::secondary(p);
                           return Theme::withOpacity(c, opacity * c.alphaF());
                       }});
    }
    return out;
}

// The design's segmented control: the chosen window plain, in both appearances.
QWidget* windowPicker() {
    QStringList titles;
    for (const LoadChartWindow w : allLoadChartWindows)
        titles << QString::fromUtf8(label(w).data(), static_cast<int>(label(w).size()));
    auto* picker = new SegmentedControl(titles);
    picker->setObjectName(QStringLiteral("chartWindowPicker"));
    picker->setAccessibleName(QString(LoadDashboardContent::windowLabel.data()));
    for (int i = 0; i < picker->count(); ++i) {
        QPushButton* b = picker->button(i);
        b->setAccessibleName(QString(LoadDashboardContent::windowLabel.data()) + QStringLiteral(": ") + b->text());
        b->setProperty("windowIndex", i);
    }
    return picker;
}

}  // namespace

LoadTimelineCard::LoadTimelineCard(QWidget* parent)
    : Card(QString(LoadDashboardContent::chartCardTitle.data()), std::string("chart.xyaxis.line"), 16, windowPicker(),
           parent) {
    setObjectName(QStringLiteral("loadTimelineCard"));
    for (auto* b : accessory()->findChildren<QPushButton*>()) {
        const auto i = static_cast<std::size_t>(b->property("windowIndex").toInt());
        buttons_[i] = b;
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (chosen_) chosen_(allLoadChartWindows[i]);
        });
    }
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    pair_ = new QBoxLayout(QBoxLayout::LeftToRight);
    pair_->setSpacing(16);
    for (std::size_t c = 0; c < holders_.size(); ++c) {
        auto* holder = new QWidget(body);
        auto* inside = new QVBoxLayout(holder);
        inside->setContentsMargins(0, 0, 0, 0);
        holders_[c] = holder;
        views_[c] = new LoadChartView({}, holder);
        if (c == connections || c == latency)
            column->addWidget(holder);
        else
            pair_->addWidget(holder, 1, Qt::AlignTop);
    }
    column->addLayout(pair_);
    addContent(body);
    setCharts({}, {});
}

void LoadTimelineCard::changeEvent(QEvent* event) { Card::changeEvent(event); }

QAbstractButton* LoadTimelineCard::windowButton(LoadChartWindow window) const {
    return buttons_[static_cast<std::size_t>(window)];
}

void LoadTimelineCard::showWindow(LoadChartWindow window) {
    for (const LoadChartWindow w : allLoadChartWindows) windowButton(w)->setChecked(w == window);
}

bool LoadTimelineCard::sideBySide() const { return pair_->direction() == QBoxLayout::LeftToRight; }

void LoadTimelineCard::frame(Chart which, Frame f) {
    auto& current = frames_[which];
    if (current == f) return;
    // A section's title and legend are fixed when it is made: a new one takes the same chart.
    LoadChartView* view = views_[which];
    QWidget* holder = holders_[which];
    view->setParent(holder);
    delete sections_[which];
    auto* section = new LoadChartSection(QString::fromStdString(f.title), entries(f.legend), view, holder);
    holder->layout()->addWidget(section);
    section->show();
    sections_[which] = section;
    current = std::move(f);
}

void LoadTimelineCard::setCharts(const std::vector<LoadSample>& visible, const Charts& c) {
    frame(connections,
          {LoadDashboardContent::connectionsTitle(c.mode), LoadDashboardContent::connectionsLegend(c.mode)});
    frame(latency, {"Latência", LoadDashboardContent::latencyLegend(visible)});
    frame(failures, {"Falhas por segundo", LoadDashboardContent::failuresLegend()});
    frame(throughput, {"Vazão", LoadDashboardContent::throughputLegend()});
    views_[connections]->setModel(LoadChartPresenters::connections(visible, c.mode, c.marks, c.frame));
    views_[latency]->setModel(LoadChartPresenters::latency(visible, c.threshold, c.frame));
    views_[failures]->setModel(LoadChartPresenters::failures(visible, c.frame));
    views_[throughput]->setModel(LoadChartPresenters::throughput(visible, c.peakDown, c.peakUp, c.frame));
}

void LoadTimelineCard::arrange(int width) {
    const auto direction = width >= pairWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (pair_->direction() != direction) pair_->setDirection(direction);
}

void LoadTimelineCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    arrange(event->size().width());
}

}  // namespace kestrava
