#include "SpeedTest/Views/Speed/InternetSpeedView.hpp"

#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/LayoutSweep.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/NetworkRequirementNotice.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/RouteBadge.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "SpeedTest/Model/Internet/InternetSpeedModel.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Views/Speed/BufferbloatCard.hpp"
#include "SpeedTest/Views/Speed/InternetDetailsCard.hpp"
#include "SpeedTest/Views/Speed/MethodNote.hpp"
#include "SpeedTest/Views/Speed/SpeedHeroCard.hpp"
#include "SpeedTest/Views/Speed/SpeedMetricsGrid.hpp"
#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"
#include "SpeedTest/Views/Speed/SpeedSummaryCard.hpp"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kestrava {

namespace {

using P = InternetSpeedModel::Property;
constexpr int stackBelow = 700;

std::vector<PhaseSteps::Step> steps() {
    return {{"latency", QStringLiteral("Latência"), "timer", Theme::mark(DS::Metric::latency)},
            {"download", QStringLiteral("Download"), "arrow.down.circle.fill", Theme::mark(DS::Metric::download)},
            {"upload", QStringLiteral("Upload"), "arrow.up.circle.fill", Theme::mark(DS::Metric::upload)}};
}

QWidget* makePlaceholder(const std::string& serviceName, QWidget* parent) {
    auto* box = new SurfaceBox(SurfaceBox::Kind::inset, DS::Radius::inner, parent);
    box->setMinimumHeight(160);
    box->setObjectName(QStringLiteral("placeholder"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    column->addStretch(1);
    auto* symbol = new SymbolView("globe.americas", 28, box);
    symbol->setTone(TextLabel::Tone::secondary);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new TextLabel(QStringLiteral("Nenhum teste ainda"), box);
    title->setLabelFont(Typography::font(TextStyle::title3, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = new TextLabel(
        QString::fromStdString("O teste usa os servidores do " + serviceName +
                               " (Netflix) e sai pela interface escolhida na barra de ferramentas. Leva de 20 "
                               "segundos a pouco mais de 1 minuto e consome dados: a 1 Gbps, cerca de 1,3 GB por "
                               "teste."),
        box);
    text->setTone(TextLabel::Tone::secondary);
    text->setMaxLines(0);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

}  // namespace

InternetSpeedView::InternetSpeedView(InternetSpeedModel& model, NetworkSelection& selection,
                                     MethodText::Service service, QWidget* parent)
    : PageScaffold(Feature::internet, std::nullopt, std::nullopt, parent),
      model_(model),
      selection_(selection),
      service_(std::move(service)) {
    addAction(new RouteBadge(selection_));
    addContent(new NetworkRequirementNotice(selection_, false));

    notices_ = new QWidget;
    noticeLayout_ = new QVBoxLayout(notices_);
    noticeLayout_->setContentsMargins(0, 0, 0, 0);
    noticeLayout_->setSpacing(12);
    notices_->setVisible(false);
    addContent(notices_);

    button_ = new SpeedStartButton(
        QStringLiteral("Iniciar teste"), Theme::mark(FeatureCatalog::tint(Feature::internet)), [this] { startTest(); },
        [this] { model_.cancel(); });
    hero_ = new SpeedHeroCard(steps(), button_);
    addContent(hero_);

    grid_ = new SpeedMetricsGrid(service_.name);
    addContent(grid_);

    results_ = new QWidget;
    resultLayout_ = new QVBoxLayout(results_);
    resultLayout_->setContentsMargins(0, 0, 0, 0);
    resultLayout_->setSpacing(16);
    addContent(results_);

    method_ = new MethodNote(SpeedTestKind::internet, false, service_);
    addContent(method_);
    // A short page keeps its sections at their height, the room left below.
    contentLayout()->addStretch(1);

    for (auto p : {P::isRunning, P::lastResult, P::lastResultIsFromHistory, P::live, P::errorMessage, P::wasCancelled})
        modelTokens_.push_back(model_.observe(p, [this] { refresh(); }));
    selectedToken_ = selection_.observeSelectedName([this] { refresh(); });
    interfacesToken_ = selection_.monitor().observeInterfaces([this] { refresh(); });
    refresh();
}

InternetSpeedView::~InternetSpeedView() {
    const P properties[] = {P::isRunning, P::lastResult,   P::lastResultIsFromHistory,
                            P::live,      P::errorMessage, P::wasCancelled};
    for (std::size_t i = 0; i < modelTokens_.size(); ++i) model_.removeObserver(properties[i], modelTokens_[i]);
    selection_.removeObserver(selectedToken_);
    selection_.monitor().removeObserver(interfacesToken_);
}

std::string InternetSpeedView::idleCaption() const {
    return selection_.context() ? "pronto para testar" : "sem conexão";
}

void InternetSpeedView::startTest() {
    if (auto context = selection_.context()) model_.start(*context);
}

void InternetSpeedView::refresh() {
    const auto context = selection_.context();
    const bool running = model_.isRunning();
    const auto& live = model_.live();

    button_->setState(running, !context.has_value());
    std::optional<double> linkMbps;
    if (auto selected = selection_.selected(); selected && selected->linkSpeedBitsPerSecond)
        linkMbps = static_cast<double>(*selected->linkSpeedBitsPerSecond) / 1'000'000.0;
    hero_->apply(live, running, model_.lastResult(), linkMbps, idleCaption());

    if (model_.errorMessage() && (live.download || live.idle))
        figures_ = SpeedFigures(live, SpeedTestKind::internet, context);
    else if (!running && model_.lastResult())
        figures_ = SpeedFigures(*model_.lastResult());
    else
        figures_ = SpeedFigures(live, SpeedTestKind::internet, context);
    // Nothing runs once the model is idle, whatever phase the live state ended in.
    if (!running) figures_.activePhase.reset();
    grid_->setFigures(figures_);

    refreshNotices();
    refreshResults();
    ReadingOrder::apply(*column());
}

void InternetSpeedView::refreshNotices() {
    const bool idle = !model_.isRunning();
    std::string key = idle ? "idle" : "running";
    if (idle && model_.errorMessage()) key += "\nE" + *model_.errorMessage();
    if (idle && model_.wasCancelled()) key += "\nC";
    for (const auto& w : model_.live().warnings) key += "\nW" + w;
    if (key == noticeKey_) return;
    noticeKey_ = key;
    detail::LayoutSweep::clear(noticeLayout_);
    int count = 0;
    if (idle && model_.errorMessage()) {
        noticeLayout_->addWidget(new InlineNotice(InlineNotice::Kind::error, QStringLiteral("O teste não terminou"),
                                                  QString::fromStdString(*model_.errorMessage()),
                                                  QStringLiteral("Tentar de novo"), [this] { startTest(); }));
        ++count;
    }
    if (idle && model_.wasCancelled()) {
        noticeLayout_->addWidget(new InlineNotice(InlineNotice::Kind::info, QStringLiteral("Teste interrompido"),
                                                  QStringLiteral("Nada foi salvo no histórico.")));
        ++count;
    }
    for (const auto& w : model_.live().warnings) {
        noticeLayout_->addWidget(
            new InlineNotice(InlineNotice::Kind::warning, QStringLiteral("Atenção"), QString::fromStdString(w)));
        ++count;
    }
    notices_->setVisible(count > 0);
}

void InternetSpeedView::refreshResults() {
    const bool idle = !model_.isRunning();
    const auto& result = model_.lastResult();
    std::string key = !idle ? "running" : result ? "result " + result->id().description() : "none";
    if (idle && result) key += model_.lastResultIsFromHistory() ? " history" : " fresh";
    if (key == resultKey_) return;
    resultKey_ = key;
    detail::LayoutSweep::clear(resultLayout_);
    summary_ = nullptr;
    bufferbloat_ = nullptr;
    details_ = nullptr;
    placeholder_ = nullptr;
    resultRow_ = nullptr;
    results_->setVisible(idle);
    if (!idle) return;
    if (!result) {
        placeholder_ = makePlaceholder(service_.name, results_);
        resultLayout_->addWidget(placeholder_);
        return;
    }
    summary_ =
        new SpeedSummaryCard(*result, model_.history().previous(*result), model_.lastResultIsFromHistory(), results_);
    resultLayout_->addWidget(summary_);
    resultRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
    resultRow_->setSpacing(16);
    bufferbloat_ = new BufferbloatCard(*result, results_);
    details_ = new InternetDetailsCard(*result, service_.name, results_);
    resultRow_->addWidget(bufferbloat_, 1, Qt::AlignTop);
    resultRow_->addWidget(details_, 1, Qt::AlignTop);
    resultLayout_->addLayout(resultRow_);
    placeResultRow();
}

void InternetSpeedView::placeResultRow() {
    if (!resultRow_) return;
    const bool stacked = viewport()->width() - 2 * static_cast<int>(DS::Space::xl) < stackBelow;
    resultRow_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void InternetSpeedView::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    placeResultRow();
}

}  // namespace kestrava
