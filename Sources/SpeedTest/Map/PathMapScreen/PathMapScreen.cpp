#include "SpeedTest/Map/PathMapScreen/PathMapScreen.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "Base/TextTrim.hpp"
#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Card.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/NetworkRequirementNotice.hpp"
#include "DesignSystem/RouteBadge.hpp"
#include "DesignSystem/Runtime/ScreenTask.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Map/PathMapModel/PathMapModel.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapSection.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapStyle.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Probe/OriginMenu.hpp"
#include "SpeedTest/Views/Probe/ProbeSearchRounds.hpp"
#include "SpeedTest/Views/Probe/ProbeStatusBadge.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"

namespace kestrava {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

PathMapScreen::PathMapScreen(PathMapModel& model, LANSpeedModel& lan, NetworkSelection& selection,
                             UserDefaults& defaults, ProbeUpdateCenter* updates, QWidget* parent)
    : PathMapScreen(model, lan, selection, defaults, updates, Pacing{}, parent) {}

PathMapScreen::PathMapScreen(PathMapModel& model, LANSpeedModel& lan, NetworkSelection& selection,
                             UserDefaults& defaults, ProbeUpdateCenter* updates, Pacing pacing, QWidget* parent)
    : PageScaffold(Feature::pathMap, std::nullopt, std::nullopt, parent),
      model_(model),
      lan_(lan),
      selection_(selection),
      defaults_(defaults),
      updates_(updates),
      pacing_(pacing) {
    addAction(new RouteBadge(selection_));
    addContent(new NetworkRequirementNotice(selection_, true));

    auto* target = new Card(std::nullopt, std::nullopt, 12);
    auto* rowBox = new QWidget(target);
    row_ = new QHBoxLayout(rowBox);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(12);
    auto* computer = new SymbolView("desktopcomputer", 20, rowBox);
    computer->setColor(Theme::mark(FeatureCatalog::tint(Feature::lan)));
    row_->addWidget(computer);
    status_ = new TextLabel({}, rowBox);
    status_->setLabelFont(Typography::font(TextStyle::callout));
    status_->setTone(TextLabel::Tone::secondary);
    status_->setMaxLines(0);
    row_->addWidget(status_, 1);
    picker_ = new QComboBox(rowBox);
    picker_->setAccessibleName("Probe");
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(14);
    row_->addWidget(picker_);
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < listed_.size()) chooseProbe(listed_[index]);
    });
    row_->addStretch(1);
    origin_ = new OriginMenu(lan_, std::nullopt, false, rowBox);
    row_->addWidget(origin_);
    // The phase and, in a narrow window, the button get a row of their own,
    // so that neither squeezes the probe row into characters.
    lowerBox_ = new QWidget(target);
    lower_ = new QHBoxLayout(lowerBox_);
    lower_->setContentsMargins(0, 0, 0, 0);
    lower_->setSpacing(8);
    spinner_ = new ActivitySpinner(10, lowerBox_);
    lower_->addWidget(spinner_, 0, Qt::AlignVCenter);
    mapping_ = new TextLabel("Mapeando…", lowerBox_);
    mapping_->setLabelFont(Typography::font(TextStyle::callout));
    mapping_->setTone(TextLabel::Tone::secondary);
    // The phase texts are longer than one line in a narrow window: they wrap.
    mapping_->setMaxLines(0);
    lower_->addWidget(mapping_, 1);
    button_ = new QPushButton(rowBox);
    button_->setIcon(QIcon(SymbolIcon::pixmap(FeatureCatalog::systemImage(Feature::pathMap), Qt::white, 16, 2)));
    ButtonStyle::apply(*button_, ButtonStyle::Kind::prominent);
    connect(button_, &QPushButton::clicked, this, [this] { startMapping(); });
    row_->addWidget(button_);
    target->addContent(rowBox);
    target->addContent(lowerBox_);
    addContent(target);

    // Empty slots are hidden, so they take no gap of the page.
    errorBox_ = new QWidget;
    errorSlot_ = new QVBoxLayout(errorBox_);
    errorSlot_->setContentsMargins(0, 0, 0, 0);
    addContent(errorBox_);
    errorBox_->hide();
    resultBox_ = new QWidget;
    resultSlot_ = new QVBoxLayout(resultBox_);
    resultSlot_->setContentsMargins(0, 0, 0, 0);
    addContent(resultBox_);
    contentLayout()->addStretch(1);

    modelTokens_.emplace_back(static_cast<int>(PathMapModel::Property::map),
                              model_.observe(PathMapModel::Property::map, [this] {
                                  mapChanged_ = true;
                                  refresh();
                              }));
    for (auto p :
         {PathMapModel::Property::isRunning, PathMapModel::Property::errorMessage, PathMapModel::Property::phase})
        modelTokens_.emplace_back(static_cast<int>(p), model_.observe(p, [this] { refresh(); }));
    // A mapping from an origin holds that probe until it ends, as our other tests do.
    model_.ownTest = lan_.ownTestHook();
    for (auto p : {LANSpeedModel::Property::probes, LANSpeedModel::Property::hasDiscovered,
                   LANSpeedModel::Property::selectedProbeAddress, LANSpeedModel::Property::busyMessages,
                   LANSpeedModel::Property::tcpChecks, LANSpeedModel::Property::ownTests})
        lanTokens_.emplace_back(static_cast<int>(p), lan_.observe(p, [this] { refresh(); }));
    // No refresh while a test or a mapping runs.
    rounds_ = std::make_unique<ProbeSearchRounds>(
        lan_, ProbeSearchRounds::Steps{
                  .busy = [this](bool first) { return lan_.isRunning() || (!first && model_.isRunning()); },
                  .pause = [this] { return nextPause(); },
                  .context = [this] { return selection_.context(); },
                  .searching = {}});
    task_ = new ScreenTask(*this, [this](const ScreenTask::Run& run) { rounds_->round(true, run); });
    auto follow = [this] {
        const auto context = selection_.context();
        task_->setKey(context ? std::optional<std::string>(context->interfaceName) : std::nullopt);
        refresh();
    };
    selectedToken_ = selection_.observeSelectedName(follow);
    interfacesToken_ = selection_.monitor().observeInterfaces(follow);
    follow();
}

PathMapScreen::~PathMapScreen() {
    for (auto [p, token] : modelTokens_) model_.removeObserver(static_cast<PathMapModel::Property>(p), token);
    for (auto [p, token] : lanTokens_) lan_.removeObserver(static_cast<LANSpeedModel::Property>(p), token);
    selection_.removeObserver(selectedToken_);
    selection_.monitor().removeObserver(interfacesToken_);
}

std::string PathMapScreen::selectedProbeText() const { return defaults_.string(selectedProbeKey).value_or(""); }

std::optional<DiscoveredProbe> PathMapScreen::selectedProbe() const {
    if (const auto address = IPv4Address::parse(trimAsciiSpace(selectedProbeText())))
        for (const auto& p : lan_.probes())
            if (p.address == *address) return p;
    if (auto chosen = lan_.selectedProbe()) return chosen;
    if (!lan_.probes().empty()) return lan_.probes().front();
    return std::nullopt;
}

void PathMapScreen::chooseProbe(const DiscoveredProbe& probe) {
    defaults_.set(selectedProbeKey, probe.address.description());
    refresh();
}

void PathMapScreen::startMapping() {
    const auto probe = selectedProbe();
    if (!probe) return;
    const auto context = selection_.context();
    if (!context) return;
    model_.run(*probe, *context, lan_.origin(probe->address));
}

std::chrono::milliseconds PathMapScreen::nextPause() const {
    return lan_.probes().empty() || !lan_.tcpBlockedProbes().empty() ? pacing_.fast : pacing_.slow;
}

void PathMapScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    placeButton();
}

void PathMapScreen::placeButton() {
    const bool narrow = width() < narrowWidth;
    QHBoxLayout* wanted = narrow ? lower_ : row_;
    if (wanted->indexOf(button_) < 0) {
        (narrow ? row_ : lower_)->removeWidget(button_);
        button_->setParent(wanted == lower_ ? lowerBox_ : row_->parentWidget());
        wanted->addWidget(button_, 0, Qt::AlignRight | Qt::AlignVCenter);
        button_->show();
    }
    lowerBox_->setVisible(model_.isRunning() || narrow);
}

void PathMapScreen::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && button_->isEnabled()) {
        startMapping();
        return;
    }
    PageScaffold::keyPressEvent(event);
}

void PathMapScreen::refresh() {
    refreshPicker();
    const auto probe = selectedProbe();
    const bool running = model_.isRunning();
    origin_->setVisible(lan_.probes().size() >= 2);
    origin_->setDestination(probe ? std::optional(probe->address) : lan_.selectedProbeAddress());
    origin_->setDisabledByOwner(running);
    spinner_->setVisible(running);
    mapping_->setVisible(running);
    placeButton();
    mapping_->setText(qs(model_.phase().value_or("Mapeando…")));
    button_->setText(model_.map() ? "Mapear de novo" : "Mapear o caminho");
    button_->setEnabled(!running && probe && selection_.context());
    refreshError();
    refreshResult();
}

void PathMapScreen::refreshPicker() {
    const auto& probes = lan_.probes();
    status_->setVisible(probes.empty());
    picker_->setVisible(!probes.empty());
    status_->setText(lan_.hasDiscovered() ? "Nenhum Kestrava Probe encontrado nesta rede."
                                          : "Procurando Kestrava Probe na rede…");
    if (probes != listed_) {
        listed_ = probes;
        const QSignalBlocker quiet(picker_);
        picker_->clear();
        for (const auto& p : probes) picker_->addItem(qs(p.displayName() + " (" + p.address.description() + ")"));
    }
    const auto probe = selectedProbe();
    int index = -1;
    for (std::size_t i = 0; probe && i < listed_.size(); ++i)
        if (listed_[i].address == probe->address) index = static_cast<int>(i);
    {
        const QSignalBlocker quiet(picker_);
        picker_->setCurrentIndex(index);
    }
    const std::optional<ProbeStatusBadge::State> state = probe ? std::optional(tagState(*probe)) : std::nullopt;
    if (probe != tagged_ || state != taggedState_) {
        tagged_ = probe;
        taggedState_ = state;
        delete tag_;
        tag_ = nullptr;
        if (probe) {
            tag_ = new ProbeTagWithUpdate(
                *probe, [s = *state](QWidget* parent) { return ProbeStatusBadge::chip(s, parent); }, updates_);
            row_->insertWidget(row_->indexOf(picker_) + 1, tag_);
        }
    }
}

ProbeStatusBadge::State PathMapScreen::tagState(const DiscoveredProbe& probe) const {
    using State = ProbeStatusBadge::State;
    // As on the LAN screen: no "pronto" while our own mapping runs, nor
    // beside the notice of its failure.
    if (model_.isRunning() && model_.runningProbe() == probe.address) return State::ownTest;
    // Busy too while another test of ours holds it: the probe would turn the mapping away.
    if (lan_.forNewTest(probe).busy) return State::busy;
    if (lan_.tcpBlockedProbes().count(probe.address)) return State::firewall;
    if (!model_.isRunning() && model_.errorMessage() && model_.problem() && model_.failedProbe() == probe.address)
        return ProbeStatusBadge::afterProblem(*model_.problem());
    return State::ready;
}

void PathMapScreen::refreshError() {
    const std::optional<std::string> shown = model_.isRunning() ? std::nullopt : model_.errorMessage();
    if (shown == errorShown_) return;
    errorShown_ = shown;
    delete error_;
    error_ = nullptr;
    if (shown) {
        error_ = new InlineNotice(InlineNotice::Kind::error, "Não deu para mapear", qs(*shown),
                                  QString("Tentar de novo"), [this] { startMapping(); });
        errorSlot_->addWidget(error_);
    }
    errorBox_->setVisible(error_ != nullptr);
}

void PathMapScreen::refreshResult() {
    const auto& map = model_.map();
    const bool running = model_.isRunning();
    // The model notifies only real changes, so a notified map is a new one.
    const bool wantsSection = map.has_value(), wantsCard = !map && !running;
    const bool stale = std::exchange(mapChanged_, false);
    if (wantsSection == (section_ != nullptr) && wantsCard == (explanationCard_ != nullptr) && !stale) return;
    delete section_;
    section_ = nullptr;
    delete explanationCard_;
    explanationCard_ = nullptr;
    if (map) {
        // A card like every other on the page.
        section_ = new PathMapSection(*map, true, true);
        resultSlot_->addWidget(section_);
    } else if (!running) {
        auto* card = new Card(QString("O que o mapa mostra"), std::string("info.circle"), 16);
        // "Wi-Fi" kept whole at a line break.
        auto* text = new TextLabel(PathMapStyle::unbroken(explanation), card);
        text->setLabelFont(Typography::font(TextStyle::callout));
        text->setTone(TextLabel::Tone::secondary);
        text->setMaxLines(0);
        card->addContent(text);
        explanationCard_ = card;
        resultSlot_->addWidget(card);
    }
    resultBox_->setVisible(section_ || explanationCard_);
}

}  // namespace kestrava
