#include "SpeedTest/Views/LAN/LANSpeedView.hpp"

#include <QHideEvent>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/LayoutSweep.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/NetworkRequirementNotice.hpp"
#include "DesignSystem/PhaseSteps.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/RouteBadge.hpp"
#include "DesignSystem/Runtime/ScreenTask.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Views/LAN/HelpDisclosure.hpp"
#include "SpeedTest/Views/LAN/Logic/LANScreenRules.hpp"
#include "SpeedTest/Views/LAN/Logic/ServerSetupText.hpp"
#include "SpeedTest/Views/LAN/ProbeProblemCard.hpp"
#include "SpeedTest/Views/LAN/SetupHelpBlock.hpp"
#include "SpeedTest/Views/LANResults/LANResultSections.hpp"
#include "SpeedTest/Views/LANResults/ProbeCPUNotice.hpp"
#include "SpeedTest/Views/Probe/ProbeSearchRounds.hpp"
#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"
#include "SpeedTest/Views/Speed/Logic/ResultWarnings.hpp"
#include "SpeedTest/Views/Speed/MethodNote.hpp"
#include "SpeedTest/Views/Speed/SpeedHeroCard.hpp"
#include "SpeedTest/Views/Speed/SpeedMetricsGrid.hpp"
#include "SpeedTest/Views/Target/ModelWatch.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"

namespace kestrava {

namespace {

using P = LANSpeedModel::Property;

QColor lanTint() { return Theme::mark(FeatureCatalog::tint(Feature::lan)); }

std::vector<PhaseSteps::Step> probeSteps(bool udp) {
    std::vector<PhaseSteps::Step> steps{
        {"connecting", QStringLiteral("Probe"), "bolt.horizontal.circle", lanTint()},
        {"latency", QStringLiteral("Eco"), "timer", Theme::mark(DS::Metric::latency)},
        {"download", QStringLiteral("Download"), "arrow.down.circle.fill", Theme::mark(DS::Metric::download)},
        {"upload", QStringLiteral("Upload"), "arrow.up.circle.fill", Theme::mark(DS::Metric::upload)},
    };
    if (udp) steps.push_back({"udp", QStringLiteral("UDP"), "waveform", Theme::mark(DS::Metric::jitter)});
    return steps;
}

const std::vector<PhaseSteps::Step>& serverSteps() {
    static const std::vector<PhaseSteps::Step> steps{
        {"connecting", QStringLiteral("Servidor"), "server.rack", lanTint()},
        {"latency", QStringLiteral("Ping"), "timer", Theme::mark(DS::Metric::latency)},
        {"download", QStringLiteral("Download"), "arrow.down.circle.fill", Theme::mark(DS::Metric::download)},
        {"upload", QStringLiteral("Upload"), "arrow.up.circle.fill", Theme::mark(DS::Metric::upload)},
    };
    return steps;
}

QVBoxLayout* stackIn(QWidget* box) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return layout;
}

}  // namespace

LANSpeedView::LANSpeedView(LANSpeedModel& model, NetworkSelection& selection, SpeedHistory& history,
                           std::vector<HostSuggestion> suggestions, std::function<void(ProbePackage)> onExportProbe,
                           Options options, QWidget* parent)
    : PageScaffold(Feature::lan, std::nullopt, std::nullopt, parent),
      model_(model),
      selection_(selection),
      history_(history),
      onExportProbe_(std::move(onExportProbe)),
      options_(std::move(options)) {
    addAction(new RouteBadge(selection_));
    addContent(new NetworkRequirementNotice(selection_, true));

    target_ = new ProbeTargetCard(
        model_, std::move(suggestions), selection_.context(), onExportProbe_, [this] { startTest(); },
        options_.updates);
    addContent(target_);

    notices_ = new QWidget;
    noticeLayout_ = stackIn(notices_);
    notices_->setVisible(false);
    addContent(notices_);

    hero_ = new SpeedHeroCard(serverSteps(), nullptr);
    addContent(hero_);
    grid_ = new SpeedMetricsGrid;
    addContent(grid_);

    results_ = new QWidget;
    resultLayout_ = stackIn(results_);
    resultLayout_->setSpacing(16);
    results_->setVisible(false);
    addContent(results_);

    // The guides look as they do in the problem cards and the target card;
    // the disclosure names them, so the probe panel's own heading stands down.
    auto* probePanel = new ProbeSetupPanel(onExportProbe_);
    probePanel->title()->hide();
    probeHelp_ = new HelpDisclosure(QStringLiteral("Como preparar um Kestrava Probe"),
                                    new SetupHelpBlock(std::nullopt, probePanel));
    addContent(probeHelp_);
    serverHelp_ = new HelpDisclosure(QString::fromUtf8(ServerSetupText::sectionTitle),
                                     new SetupHelpBlock(std::nullopt, new ServerSetupHelp(options_.openLink)));
    addContent(serverHelp_);
    method_ = new MethodNote(SpeedTestKind::lan, false);
    addContent(method_);
    contentLayout()->addStretch(1);

    tasks_[subnetTask] = new ScreenTask(*this, [this](const ScreenTask::Run&) {
        const auto context = selection_.context();
        model_.adapt(context ? context->subnet : std::nullopt);
    });
    tasks_[manualProbeTask] =
        new ScreenTask(*this, [this](const ScreenTask::Run&) { model_.detectManualProbe(selection_.context()); });
    // The first pass is a visible search, whether or not a test runs; later
    // passes wait the model's interval and refresh quietly, none during a test.
    rounds_ = std::make_unique<ProbeSearchRounds>(
        model_, ProbeSearchRounds::Steps{.busy = [this](bool first) { return !first && model_.isRunning(); },
                                         .silent = [](bool first) { return !first; },
                                         .pause = [this] { return refreshPause(); },
                                         .context = [this] { return selection_.context(); },
                                         .searching = {}});
    tasks_[discoveryTask] = new ScreenTask(*this, [this](const ScreenTask::Run& run) { rounds_->round(true, run); });
    tasks_[localNetworkTask] = new ScreenTask(*this, [this](const ScreenTask::Run&) {
        if (model_.localNetworkBlocked()) selection_.checkLocalNetwork();
    });

    watch_ = std::make_unique<ModelWatch>(
        model_,
        std::initializer_list<P>{P::isRunning, P::lastResult, P::lastResultIsFromHistory, P::live, P::errorMessage,
                                 P::problem, P::probeProblem, P::wasCancelled, P::activeServer, P::probes,
                                 P::selectedProbeAddress, P::targetMode, P::udpEnabled, P::manualProbeText,
                                 P::localNetworkBlocked, P::detection, P::addressText, P::portText},
        [this] { refresh(); });
    selectedToken_ = selection_.observeSelectedName([this] { followSelection(); });
    localToken_ = selection_.observeLocalNetwork([this] { refresh(); });
    interfacesToken_ = selection_.monitor().observeInterfaces([this] { followSelection(); });
    followSelection();
}

LANSpeedView::~LANSpeedView() {
    watch_.reset();
    selection_.removeObserver(selectedToken_);
    selection_.removeObserver(localToken_);
    selection_.monitor().removeObserver(interfacesToken_);
}

std::optional<InterfaceKind> LANSpeedView::interfaceKind() const {
    if (const auto selected = selection_.selected()) return selected->kind;
    return std::nullopt;
}

void LANSpeedView::followSelection() {
    target_->setContext(selection_.context());
    if (serverCard_) serverCard_->setInterfaceKind(interfaceKind());
    refresh();
}

void LANSpeedView::startTest() {
    if (auto context = selection_.context()) model_.start(*context);
}

std::string LANSpeedView::idleCaption() const {
    return LANScreenRules::idleCaption(model_.startIssue(selection_.context()).has_value());
}

LANScreenState LANSpeedView::state() const {
    LANScreenState s;
    s.isRunning = model_.isRunning();
    s.probeProblem = model_.probeProblem();
    s.problem = model_.problem();
    s.hasErrorMessage = model_.errorMessage().has_value();
    s.wasCancelled = model_.wasCancelled();
    s.localNetworkDenied = selection_.localNetwork() == LocalNetworkAccess::Status::denied;
    s.hasLastResult = model_.lastResult().has_value();
    s.lastResultIsProbe = model_.lastResult() && model_.lastResult()->isProbe();
    s.hasProbes = !model_.probes().empty();
    s.openSpeedTestMode = model_.targetMode() == LANTargetMode::openSpeedTest;
    s.plannedProbe = model_.plannedServer() == LANServerKind::probe;
    s.activeProbe = model_.activeServer() == LANServerKind::probe;
    const auto& live = model_.live();
    s.liveHasProbe = live.probe.has_value();
    s.liveMeasured = live.download.has_value() || live.idle.has_value();
    s.probeCPU = live.probeCPU;
    return s;
}

void LANSpeedView::refresh() {
    const auto context = selection_.context();
    // The tasks' keys: a change restarts the task while the screen is shown.
    // A restarted task may change the model at once, so the state is read
    // after them.
    tasks_[subnetTask]->setKey(context && context->subnet ? std::optional(context->subnet->description())
                                                          : std::nullopt);
    tasks_[manualProbeTask]->setKey(LANScreenRules::manualProbeKey(
        model_.manualProbeText(), context ? std::optional(context->interfaceName) : std::nullopt));
    tasks_[discoveryTask]->setKey(context ? std::optional(context->interfaceName) : std::nullopt);
    tasks_[localNetworkTask]->setKey(model_.localNetworkBlocked() ? "blocked" : "open");
    const LANScreenState s = state();
    const auto& live = model_.live();

    const bool probe = LANScreenRules::showsProbe(s);
    if (probeSteps_ != probe || (probe && udpSteps_ != model_.udpEnabled())) {
        probeSteps_ = probe;
        udpSteps_ = model_.udpEnabled();
        auto* next = new SpeedHeroCard(probe ? probeSteps(udpSteps_) : serverSteps(), nullptr);
        const int at = contentLayout()->indexOf(hero_);
        contentLayout()->insertWidget(at, next);
        contentLayout()->removeWidget(hero_);
        hero_->hide();
        hero_->deleteLater();
        hero_ = next;
    }
    std::optional<double> linkMbps;
    if (auto selected = selection_.selected(); selected && selected->linkSpeedBitsPerSecond)
        linkMbps = static_cast<double>(*selected->linkSpeedBitsPerSecond) / 1'000'000.0;
    hero_->apply(live, s.isRunning, model_.lastResult(), linkMbps, idleCaption());

    switch (LANScreenRules::figureSource(s)) {
    case LANScreenRules::FigureSource::live: figures_ = SpeedFigures(live, SpeedTestKind::lan, context); break;
    case LANScreenRules::FigureSource::lastResult: figures_ = SpeedFigures(*model_.lastResult()); break;
    case LANScreenRules::FigureSource::plannedLive:
        figures_ = SpeedFigures(live, SpeedTestKind::lan, context);
        if (LANScreenRules::livePlansKind(s)) figures_.isProbe = probe;
        figures_.udpEnabled = model_.udpEnabled();
        break;
    }
    // Nothing runs once the model is idle, whatever phase the live state ended in.
    if (!s.isRunning) figures_.activePhase.reset();
    grid_->setFigures(figures_);

    refreshNotices(s);
    refreshResults(s);
    probeHelp_->setVisible(LANScreenRules::showsProbeHelp(s));
    serverHelp_->setVisible(LANScreenRules::showsServerHelp(s));
    method_->setProbe(LANScreenRules::methodIsProbe(s));
    ReadingOrder::apply(*column());
}

void LANSpeedView::refreshNotices(const LANScreenState& s) {
    const auto& live = model_.live();
    std::string key = s.isRunning ? "running" : "idle";
    const bool probeCard = LANScreenRules::showsProbeProblem(s);
    const bool serverCard = LANScreenRules::showsServerProblem(s);
    if (probeCard) key += "\nP" + std::string(s.probeProblem->what());
    if (serverCard) key += "\nS" + std::string(s.problem->what());
    if (LANScreenRules::showsError(s)) key += "\nE" + *model_.errorMessage();
    if (LANScreenRules::showsCancellation(s)) key += "\nC";
    for (const auto& d : live.diagnoses) key += "\nD" + d.title + "\t" + d.message;
    const auto warnings = ResultWarnings::noticed(live.warnings);
    for (const auto& w : warnings) key += "\nW" + w;
    const bool cpu = LANScreenRules::showsCPUNotice(s);
    if (cpu) key += "\nU" + ProbeCPUNotice::message(*live.probeCPU, live.probeCPUPeak);
    if (key == noticeKey_) return;
    noticeKey_ = key;
    detail::LayoutSweep::clear(noticeLayout_);
    probeCard_ = nullptr;
    serverCard_ = nullptr;
    int count = 0;
    auto add = [&](QWidget* w) {
        noticeLayout_->addWidget(w);
        ++count;
    };
    if (probeCard) {
        probeCard_ = new ProbeProblemCard(*s.probeProblem, onExportProbe_, [this] { startTest(); });
        add(probeCard_);
    }
    if (serverCard) {
        serverCard_ = new ServerProblemCard(
            *s.problem, [this] { startTest(); }, options_.openSettings, options_.openLink);
        serverCard_->setInterfaceKind(interfaceKind());
        add(serverCard_);
    }
    if (LANScreenRules::showsError(s))
        add(new InlineNotice(InlineNotice::Kind::error, QStringLiteral("O teste não terminou"),
                             QString::fromStdString(*model_.errorMessage()), QStringLiteral("Tentar de novo"),
                             [this] { startTest(); }));
    if (LANScreenRules::showsCancellation(s))
        add(new InlineNotice(InlineNotice::Kind::info, QStringLiteral("Teste interrompido"),
                             QStringLiteral("Nada foi salvo no histórico.")));
    for (const auto& d : live.diagnoses)
        add(new InlineNotice(InlineNotice::Kind::warning, QString::fromStdString(d.title),
                             QString::fromStdString(d.message)));
    for (const auto& w : warnings)
        add(new InlineNotice(InlineNotice::Kind::warning, QStringLiteral("Atenção"), QString::fromStdString(w)));
    if (cpu) add(new ProbeCPUNotice(*live.probeCPU, live.probeCPUPeak));
    notices_->setVisible(count > 0);
}

void LANSpeedView::refreshResults(const LANScreenState& s) {
    const auto& result = model_.lastResult();
    std::string key = "none";
    if (LANScreenRules::showsResults(s))
        key = "result " + result->id().description() + (model_.lastResultIsFromHistory() ? " history" : " fresh");
    if (key == resultKey_) return;
    resultKey_ = key;
    detail::LayoutSweep::clear(resultLayout_);
    results_->setVisible(LANScreenRules::showsResults(s));
    if (!LANScreenRules::showsResults(s)) return;
    resultLayout_->addWidget(
        new LANResultSections(*result, history_.previous(*result), model_.lastResultIsFromHistory(), results_));
}

std::chrono::milliseconds LANSpeedView::refreshPause() const {
    if (options_.refreshPause) return options_.refreshPause();
    return model_.nextRefreshInterval();
}

void LANSpeedView::hideEvent(QHideEvent* event) {
    // The typed probe's detection belongs to its task: it ends with it.
    model_.cancelDetection();
    PageScaffold::hideEvent(event);
}

}  // namespace kestrava
