#include "SpeedTest/Load/Views/Screen/Dashboard/LoadDashboard.hpp"

#include <QBoxLayout>
#include <QResizeEvent>

#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadEventsCard.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadFailuresCard.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadKPIGrid.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadProbeSideCard.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadStatusStrip.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadTimelineCard.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapSection.hpp"

namespace kestrava {

namespace {

using Property = LoadTestModel::Property;

// Below this width the failures and probe-side cards stand one below the other.
constexpr int cardsRowWidth = 560;

LoadDashboardInputs inputsOf(const LoadTestModel& m) {
    LoadDashboardInputs in;
    in.idle = m.state() == LoadTestModel::RunState::idle;
    in.summary = m.lastSummary() ? &*m.lastSummary() : nullptr;
    in.liveSamples = m.samples();
    in.liveEvents = m.events();
    in.liveFailures = m.totals().failures;
    in.liveActive = m.totals().active;
    in.probeCounters = m.probeCounters();
    in.peakDownloadMbps = m.peakDownloadMbps();
    in.peakUploadMbps = m.peakUploadMbps();
    in.referenceLatencyMs = m.referenceLatencyMs();
    in.displaySettings = m.displaySettings();
    return in;
}

}  // namespace

LoadDashboard::LoadDashboard(LoadTestModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("loadDashboard"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);

    strip_ = new LoadStatusStrip(this);
    grid_ = new LoadKPIGrid(this);
    timeline_ = new LoadTimelineCard(this);
    cardsRow_ = new QWidget(this);
    cardsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, cardsRow_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(16);
    failures_ = new LoadFailuresCard(cardsRow_);
    probeSide_ = new LoadProbeSideCard(cardsRow_);
    cardsLayout_->addWidget(failures_, 1, Qt::AlignTop);
    cardsLayout_->addWidget(probeSide_, 1, Qt::AlignTop);
    events_ = new LoadEventsCard(this);
    for (QWidget* w : std::initializer_list<QWidget*>{strip_, grid_, timeline_, cardsRow_, events_}) {
        column_->addWidget(w);
        w->hide();
    }
    column_->addStretch(1);

    timeline_->showWindow(window_);
    timeline_->onWindowChosen([this](LoadChartWindow w) { setWindow(w); });

    for (std::size_t p = 0; p < LoadTestModel::propertyCount; ++p) {
        const auto property = static_cast<Property>(p);
        auto token = model_.observe(property, [this, property] {
            if (property == Property::samples) ++samplesChanged_;
            if (property == Property::events) ++eventsChanged_;
            if (property == Property::lastSummary) ++summariesChanged_;
            schedule();
        });
        observers_.emplace_back(static_cast<int>(p), token);
    }
    refresh();
}

LoadDashboard::~LoadDashboard() {
    for (const auto& [p, token] : observers_) model_.removeObserver(static_cast<Property>(p), token);
}

void LoadDashboard::setSummaryMaker(SummaryMaker maker) {
    summaryMaker_ = std::move(maker);
    summaryShown_.reset();
    refresh();
}

void LoadDashboard::setIdleHintMaker(IdleHintMaker maker) {
    idleHintMaker_ = std::move(maker);
    idleHintShown_.reset();
    refresh();
}

void LoadDashboard::setWindow(LoadChartWindow window) {
    timeline_->showWindow(window);
    if (window_ == window) return;
    window_ = window;
    refresh();
}

void LoadDashboard::schedule() {
    // A tick changes many properties at once: one redraw for all of them.
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (pending_) refresh();
        },
        Qt::QueuedConnection);
}

void LoadDashboard::refresh() {
    pending_ = false;
    const LoadDashboardInputs in = inputsOf(model_);
    refreshSlots(in);
    const bool run = LoadDashboardContent::showsRun(in);
    for (QWidget* w : std::initializer_list<QWidget*>{timeline_, cardsRow_, events_}) w->setVisible(run);
    if (run) {
        refreshCharts(in);
        failures_->setFailures(LoadDashboardContent::failures(in));
        const auto side = LoadDashboardContent::probeSide(in);
        probeSide_->set(side.counters, side.result, side.localActive);
        events_->setEvents(LoadDashboardContent::events(in));
    }
}

void LoadDashboard::refreshSlots(const LoadDashboardInputs& in) {
    const auto top = LoadDashboardContent::top(in);
    const bool live = top == LoadDashboardContent::Top::live;
    strip_->setVisible(live);
    grid_->setVisible(live);
    if (live) {
        strip_->refresh(model_);
        grid_->refresh(model_);
    }

    const std::optional<PathMap>& map = live ? model_.pathMap() : std::nullopt;
    if (map != mapShown_) {
        delete pathMap_;
        pathMap_ = nullptr;
        mapShown_ = map;
        if (map) {
            pathMap_ = new PathMapSection(*map, false, true, this);
            column_->insertWidget(column_->indexOf(grid_) + 1, pathMap_);
        }
    }

    std::optional<std::pair<std::uint64_t, bool>> summary;
    if (top == LoadDashboardContent::Top::summary && summaryMaker_)
        summary.emplace(summariesChanged_, model_.summaryIsFromHistory());
    if (summary != summaryShown_) {
        delete summary_;
        summary_ = nullptr;
        summaryShown_ = summary;
        if (summary) {
            summary_ = summaryMaker_(*in.summary, summary->second);
            if (summary_) column_->insertWidget(column_->indexOf(timeline_), summary_);
        }
    }

    std::optional<LoadPanelMode> hint;
    if (!LoadDashboardContent::showsRun(in) && idleHintMaker_) hint = model_.panelMode();
    if (hint != idleHintShown_) {
        delete idleHint_;
        idleHint_ = nullptr;
        idleHintShown_ = hint;
        if (hint) {
            idleHint_ = idleHintMaker_(*hint);
            if (idleHint_) column_->insertWidget(column_->indexOf(events_) + 1, idleHint_);
        }
    }
}

void LoadDashboard::refreshCharts(const LoadDashboardInputs& in) {
    const LoadSettings& settings = LoadDashboardContent::settings(in);
    const bool live = LoadDashboardContent::showsLive(in);
    const std::optional<std::uint64_t> summary = live ? std::nullopt : std::optional(summariesChanged_);
    ChartKey key{.samples = live ? samplesChanged_ : 0,
                 .events = live ? eventsChanged_ : 0,
                 .live = live,
                 .summary = summary,
                 .window = window_,
                 .mode = settings.mode,
                 .threshold = LoadDashboardContent::latencyThreshold(in),
                 .peakDown = LoadDashboardContent::peakDown(in),
                 .peakUp = LoadDashboardContent::peakUp(in)};
    if (charts_ == key) return;
    // A stored run's marks come from its load path, which takes a while to
    // work out: once per run, not once per window.
    const MarksKey marksKey{key.events, live, summary};
    if (!marks_ || marks_->first != marksKey) marks_.emplace(marksKey, LoadDashboardContent::marks(in));
    const std::vector<LoadSample>& all = live ? model_.samples() : in.summary->samples;
    const auto visible = visibleSamples(all, window_);
    std::vector<LoadSample> cut;
    if (visible.size() != all.size()) cut.assign(visible.begin(), visible.end());
    const std::vector<LoadSample>& charted = visible.size() == all.size() ? all : cut;
    timeline_->setCharts(charted, {.mode = key.mode,
                                   .marks = marks_->second,
                                   .threshold = key.threshold,
                                   .peakDown = key.peakDown,
                                   .peakUp = key.peakUp,
                                   .frame = live ? LoadChartFrame::live : LoadChartFrame::finished});
    charted_ = charted.size();
    charts_ = std::move(key);
}

void LoadDashboard::arrange(int width) {
    const auto direction = width >= cardsRowWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (cardsLayout_->direction() != direction) cardsLayout_->setDirection(direction);
}

void LoadDashboard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

}  // namespace kestrava
