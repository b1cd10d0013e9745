#include "SpeedTest/Load/Views/Screen/LoadTestView.hpp"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "Base/TextTrim.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/NetworkRequirementNotice.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/RouteBadge.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/History/LoadHistoryList.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportServices.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadDashboard.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadStatusStrip.hpp"
#include "SpeedTest/Load/Views/Screen/LoadControlPanel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadIdleHint.hpp"
#include "SpeedTest/Load/Views/Screen/LoadMethodNote.hpp"
#include "SpeedTest/Load/Views/Screen/LoadModelWatch.hpp"
#include "SpeedTest/Load/Views/Screen/LoadStartButton.hpp"
#include "SpeedTest/Load/Views/Screen/LoadTargetCard.hpp"
#include "SpeedTest/Load/Views/Screen/LoadUpdateProbeHelp.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadScreenNotice.hpp"
#include "SpeedTest/Load/Views/Summary/LoadSummaryCard.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Probe/ProbeSearchRounds.hpp"

namespace kestrava {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool lacksLoad(const DiscoveredProbe& p) { return !p.hasFeature("load"); }

}  // namespace

LoadTestView::LoadTestView(LoadTestModel& model, LANSpeedModel& lan, NetworkSelection& selection,
                           UserDefaults& defaults, OnExportProbe onExportProbe, ProbeUpdateCenter* updates,
                           QWidget* parent)
    : LoadTestView(model, lan, selection, defaults, std::move(onExportProbe), updates, Pacing{}, parent) {}

LoadTestView::LoadTestView(LoadTestModel& model, LANSpeedModel& lan, NetworkSelection& selection,
                           UserDefaults& defaults, OnExportProbe onExportProbe, ProbeUpdateCenter* updates,
                           Pacing pacing, QWidget* parent)
    : PageScaffold(Feature::load, std::nullopt, std::nullopt, parent),
      model_(model),
      lan_(lan),
      selection_(selection),
      defaults_(defaults),
      onExportProbe_(std::move(onExportProbe)),
      pacing_(pacing) {
    addAction(new RouteBadge(selection_));
    addContent(new NetworkRequirementNotice(selection_, true));
    // The shared probe list learns what our runs hold, and frees it as they end.
    model_.ownTest = lan_.ownTestHook();
    card_ = new LoadTargetCard(
        model_, lan_, selectedProbe(), selection_.context(), [this](const DiscoveredProbe& p) { chooseProbe(p); },
        updates);
    addContent(card_);

    // Empty slots are hidden, so they take no gap of the page.
    noticeBox_ = new QWidget;
    noticeSlot_ = new QVBoxLayout(noticeBox_);
    noticeSlot_->setContentsMargins(0, 0, 0, 0);
    noticeSlot_->setSpacing(8);
    addContent(noticeBox_);
    noticeBox_->hide();

    work_ = new QWidget;
    workLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, work_);
    workLayout_->setContentsMargins(0, 0, 0, 0);
    workLayout_->setSpacing(16);
    panel_ = new LoadControlPanel(
        model_, [this] { start(); }, false, work_);
    dashboard_ = new QWidget(work_);
    dashboardLayout_ = new QVBoxLayout(dashboard_);
    dashboardLayout_->setContentsMargins(0, 0, 0, 0);
    dashboardLayout_->setSpacing(16);
    dashboardView_ = new LoadDashboard(model_, dashboard_);
    dashboardView_->setIdleHintMaker([](LoadPanelMode panel) -> QWidget* { return new LoadIdleHint(panel); });
    dashboardLayout_->addWidget(dashboardView_);
    // During a run a stop stands beside the status whenever the panel's own
    // button is out of view (stacked it lies below the whole dashboard).
    // Esc stays the panel's.
    runStop_ = new LoadStartButton(model_, true, {}, true, false);
    runStop_->hide();
    dashboardView_->statusStrip()->setAccessory(runStop_);
    work_->installEventFilter(this);
    // Whatever moves the panel's button on the page: the work area below the
    // card and notices, the panel in it, the button down the panel.
    panel_->installEventFilter(this);
    panel_->startButton()->installEventFilter(this);
    addContent(work_);

    history_ = new QWidget;
    historyLayout_ = new QVBoxLayout(history_);
    historyLayout_->setContentsMargins(0, 0, 0, 0);
    addContent(history_);
    history_->hide();
    addContent(new LoadMethodNote);
    contentLayout()->addStretch(1);

    // Side by side first, as the first width is taken to be wide.
    workLayout_->addWidget(panel_, 0, Qt::AlignTop);
    workLayout_->addWidget(dashboard_, 1, Qt::AlignTop);
    panel_->setFixedWidth(static_cast<int>(LoadScreenNotice::panelWidth));

    using LP = LANSpeedModel::Property;
    for (auto p :
         {LP::probes, LP::selectedProbeAddress, LP::hasDiscovered, LP::tcpChecks, LP::probeDetails, LP::ownTests})
        lanTokens_.emplace_back(static_cast<int>(p), lan_.observe(p, [this] { refresh(); }));
    using P = LoadTestModel::Property;
    watch_ = std::make_unique<LoadModelWatch>(
        model_,
        std::initializer_list<P>{P::state, P::problem, P::throughputAlert, P::samples, P::level, P::panelMode,
                                 P::probeMaxConnections, P::localCapacity, P::lastSummary},
        [this] { refresh(); });
    historyToken_ = model_.history().runsObservers().add([this] { refreshHistory(); });
    // No refresh while a run or a LAN test is on.
    rounds_ = std::make_unique<ProbeSearchRounds>(
        lan_, ProbeSearchRounds::Steps{
                  .busy = [this](bool first) { return model_.isRunning() || (!first && lan_.isRunning()); },
                  .pause = [this] { return nextPause(); },
                  .context = [this] { return selection_.context(); },
                  .searching = {}});
    task_ = new ScreenTask(*this, [this](const ScreenTask::Run& run) { rounds_->round(true, run); });
    auto follow = [this] {
        const auto context = selection_.context();
        task_->setKey(context ? std::optional<std::string>(context->interfaceName) : std::nullopt);
        card_->setContext(context);
        refresh();
    };
    selectedToken_ = selection_.observeSelectedName(follow);
    interfacesToken_ = selection_.monitor().observeInterfaces(follow);
    follow();
}

LoadTestView::~LoadTestView() {
    for (auto [p, token] : lanTokens_) lan_.removeObserver(static_cast<LANSpeedModel::Property>(p), token);
    model_.history().runsObservers().remove(historyToken_);
    selection_.removeObserver(selectedToken_);
    selection_.monitor().removeObserver(interfacesToken_);
}

std::string LoadTestView::selectedProbeText() const { return defaults_.string(selectedProbeKey).value_or(""); }

std::optional<DiscoveredProbe> LoadTestView::selectedProbe() const {
    std::vector<DiscoveredProbe> probes;
    for (const auto& p : lan_.probes()) probes.push_back(LoadTargetCard::asTarget(p, model_, lan_));
    if (const auto address = IPv4Address::parse(trimAsciiSpace(selectedProbeText())))
        for (const auto& p : probes)
            if (p.address == *address) return p;
    if (auto chosen = lan_.selectedProbe()) return LoadTargetCard::asTarget(*chosen, model_, lan_);
    for (const auto& p : probes)
        if (p.hasFeature("load") && !p.busy) return p;
    if (!probes.empty()) return probes.front();
    return std::nullopt;
}

void LoadTestView::chooseProbe(const DiscoveredProbe& probe) {
    defaults_.set(selectedProbeKey, probe.address.description());
    refresh();
}

bool LoadTestView::canStart() const { return !LoadTestModel::startIssue(selectedProbe(), selection_.context()); }

void LoadTestView::start() {
    const auto context = selection_.context();
    if (!context) return;
    const auto probe = selectedProbe();
    if (!probe) return;
    if (LoadTestModel::startIssue(probe, context)) return;
    defaults_.set(selectedProbeKey, probe->address.description());
    card_->setLastStart(probe->address);
    model_.start(*probe, lan_.origin(probe->address), *context);
}

std::chrono::milliseconds LoadTestView::nextPause() const {
    const auto pause = LoadScreenNotice::discoveryPause(lan_.probes().empty(), !lan_.tcpBlockedProbes().empty());
    return pause <= std::chrono::seconds(5) ? pacing_.fast : pacing_.slow;
}

LoadIdleHint* LoadTestView::idleHint() const { return qobject_cast<LoadIdleHint*>(dashboardView_->idleHint()); }

void LoadTestView::setReportServices(const LoadReportServices& services) {
    dashboardView_->setSummaryMaker([services](const LoadRunSummary& run, bool fromHistory) -> QWidget* {
        return new LoadSummaryCard(run, fromHistory, services);
    });
    delete historyView_;
    historyView_ = new LoadHistoryList(model_, services.saveDialog);
    historyLayout_->addWidget(historyView_);
    refreshHistory();
}

void LoadTestView::refreshHistory() {
    history_->setVisible(historyView_ && !model_.history().runs().empty());
    scheduleReadingOrder();
}

void LoadTestView::refresh() {
    const auto probe = selectedProbe();
    const auto context = selection_.context();
    card_->setSelected(probe);
    const auto issue = LoadTestModel::startIssue(probe, context);
    panel_->setCanStart(!issue, issue);
    refreshNotices();
    refreshHistory();
    refreshRunStop();
    scheduleReadingOrder();
}

void LoadTestView::scheduleReadingOrder() {
    // Tab follows the page as drawn: stacked, the dashboard before the panel;
    // and notices, cards and rows made since then in their places. Once the
    // dashboard's own redraw of this turn has run.
    if (orderPending_) return;
    orderPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            orderPending_ = false;
            ReadingOrder::apply(*column());
        },
        Qt::QueuedConnection);
}

bool LoadTestView::panelStopInView() const {
    if (!panel_) return false;
    const QWidget* button = panel_->startButton();
    const QWidget* port = viewport();
    if (!button->isVisible() || !port->isVisible()) return false;
    return port->rect().contains(QRect(button->mapTo(port, QPoint()), button->size()));
}

void LoadTestView::refreshRunStop() {
    if (!runStop_) return;  // events of the page before its parts exist
    const bool running = model_.isRunning();
    // Side by side the panel's button is often in view beside the status:
    // then it is the one stop, not a second one next to it.
    runStop_->setVisible(running && (!sideBySide_ || !panelStopInView()));
    if (running && !wasRunning_) revealStatus();
    wasRunning_ = running;
}

void LoadTestView::revealStatus() {
    // A run started from the panel at the foot of the page: the status and
    // a stop beside it come into view once the dashboard has laid the run out.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!model_.isRunning()) return;
            dashboardView_->refresh();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            ensureWidgetVisible(dashboardView_->statusStrip(), 0, 24);
            refreshRunStop();
        },
        Qt::QueuedConnection);
}

void LoadTestView::refreshNotices() {
    const auto probe = selectedProbe();
    const auto context = selection_.context();
    const bool active = model_.isRunning();
    struct Shown {
        LoadScreenNotice notice;
        std::optional<QString> action;
        bool help = false;
    };
    std::vector<Shown> shown;
    if (!active) {
        if (const auto& problem = model_.problem()) {
            using K = LoadTestModel::Problem::Kind;
            const bool outdated = problem->kind == K::outdatedProbe;
            shown.push_back({.notice = {.kind = problem->kind == K::other ? NoticeKind::error : NoticeKind::warning,
                                        .title = problem->title,
                                        .message = problem->message},
                             .action = outdated ? std::nullopt : std::optional<QString>("Tentar de novo"),
                             .help = outdated});
        } else if (probe && lacksLoad(*probe)) {
            shown.push_back(
                {.notice = LoadScreenNotice::outdatedProbe(probe->displayName(), probe->version), .help = true});
        } else {
            // A reason no card or notice tells (a probe outside the local
            // ranges) still gets a word.
            const auto issue = LoadTestModel::startIssue(probe, context);
            const bool explained = !context || !probe || probe->busy || lacksLoad(*probe);
            if (auto blocked = LoadScreenNotice::startBlocked(issue, explained)) shown.push_back({.notice = *blocked});
        }
    } else {
        if (const auto& alert = model_.throughputAlert())
            shown.push_back({.notice = LoadScreenNotice::throughputDropped(*alert)});
        const auto& samples = model_.samples();
        if (auto above = LoadScreenNotice::aboveCapacity(!samples.empty(), samples.empty() ? 0 : samples.back().active,
                                                         model_.level(), model_.maxConnections()))
            shown.push_back({.notice = *above});
    }
    std::string key;
    for (const auto& s : shown)
        key += std::to_string(static_cast<int>(s.notice.kind)) + "|" + s.notice.title + "|" + s.notice.message + "|" +
               (s.action ? "a" : "") + (s.help ? "h" : "") + "\n";
    if (key == noticeKey_) return;
    noticeKey_ = key;
    // Hidden at once: a notice may be going away from inside its own action.
    for (auto* n : notices_) {
        n->hide();
        n->deleteLater();
    }
    notices_.clear();
    if (help_) {
        help_->hide();
        help_->deleteLater();
    }
    help_ = nullptr;
    for (const auto& s : shown) {
        std::function<void()> action;
        if (s.action) action = [this] { start(); };
        auto* notice = new InlineNotice(
            s.notice.kind, qs(s.notice.title),
            s.notice.message.empty() ? std::nullopt : std::optional<QString>(qs(s.notice.message)), s.action, action);
        noticeSlot_->addWidget(notice);
        notices_.push_back(notice);
        if (s.help) {
            help_ = new LoadUpdateProbeHelp(onExportProbe_);
            noticeSlot_->addWidget(help_);
        }
    }
    noticeBox_->setVisible(!notices_.empty());
}

void LoadTestView::refreshLayout() {
    const bool side = LoadScreenNotice::sideBySide(contentWidth_);
    if (side == sideBySide_) return;
    sideBySide_ = side;
    workLayout_->removeWidget(panel_);
    workLayout_->removeWidget(dashboard_);
    if (side) {
        workLayout_->setDirection(QBoxLayout::LeftToRight);
        workLayout_->addWidget(panel_, 0, Qt::AlignTop);
        workLayout_->addWidget(dashboard_, 1, Qt::AlignTop);
        panel_->setFixedWidth(static_cast<int>(LoadScreenNotice::panelWidth));
    } else {
        // Stacked, the dashboard comes first.
        workLayout_->setDirection(QBoxLayout::TopToBottom);
        workLayout_->addWidget(dashboard_);
        workLayout_->addWidget(panel_);
        panel_->setMinimumWidth(0);
        panel_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    refreshRunStop();
    scheduleReadingOrder();
}

bool LoadTestView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == work_ && event->type() == QEvent::Resize) {
        contentWidth_ = work_->width();
        refreshLayout();
    }
    const bool placesStop = panel_ && (watched == work_ || watched == panel_ || watched == panel_->startButton());
    if (placesStop && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) refreshRunStop();
    return PageScaffold::eventFilter(watched, event);
}

void LoadTestView::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    refreshRunStop();
}

void LoadTestView::scrollContentsBy(int dx, int dy) {
    PageScaffold::scrollContentsBy(dx, dy);
    refreshRunStop();
}

void LoadTestView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && panel_->startButton()->escape()) return;
    PageScaffold::keyPressEvent(event);
}

}  // namespace kestrava
