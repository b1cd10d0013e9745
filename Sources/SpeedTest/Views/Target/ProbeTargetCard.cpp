#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Probe/ControlSymbol.hpp"
#include "SpeedTest/Views/Probe/OriginMenu.hpp"
#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"
#include "SpeedTest/Views/Probe/TargetIdentity.hpp"
#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"
#include "SpeedTest/Views/Target/AdvancedPopover.hpp"
#include "SpeedTest/Views/Target/AdvancedTargetSection.hpp"
#include "SpeedTest/Views/Target/Logic/ProbeSwitchMenuText.hpp"
#include "SpeedTest/Views/Target/ModelWatch.hpp"
#include "SpeedTest/Views/Target/ProbeSetupBlock.hpp"
#include "SpeedTest/Views/Target/ProbeSwitchMenu.hpp"
#include "SpeedTest/Views/Target/TargetNotices.hpp"
#include "SpeedTest/Views/Target/TestOptionsButton.hpp"

namespace kestrava {

ProbeTargetCard::ProbeTargetCard(LANSpeedModel& model, std::vector<HostSuggestion> suggestions,
                                 std::optional<NetworkContext> context, std::function<void(ProbePackage)> onExportProbe,
                                 std::function<void()> start, ProbeUpdateCenter* updates, QWidget* parent)
    : Card(std::nullopt, std::nullopt, 16, nullptr, parent),
      model_(model),
      suggestions_(std::move(suggestions)),
      context_(std::move(context)),
      start_(std::move(start)) {
    // 16 across and 10 down, 8 between the header, the notices and the setup block.
    // Two more at the bottom hold the card's shadow.
    contentLayout()->setContentsMargins(16, 10, 16, 12);
    contentLayout()->setSpacing(8);
    top_ = new QWidget(this);
    top_->setMinimumHeight(36);
    // Its width follows the card, not the widest arrangement: the card picks
    // the arrangement for the width it is given.
    top_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines_ = new QVBoxLayout(top_);
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(8);
    identity_ = new TargetIdentity(model_, context_, updates, top_);
    // The controls in two groups, each 8 apart inside: where the destination
    // comes from, and what the test does. A narrow card puts them under the
    // identity line, and then under each other.
    pickers_ = new QWidget(top_);
    auto* right = new QHBoxLayout(pickers_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(8);
    pickers_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    actions_ = new QWidget(top_);
    auto* act = new QHBoxLayout(actions_);
    act->setContentsMargins(0, 0, 0, 0);
    act->setSpacing(8);
    actions_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* controls = pickers_;
    origin_ = new OriginMenu(model_, model_.selectedProbeAddress(), false, controls);
    right->addWidget(origin_);
    // The popover hangs from this holder of the menu and the link, which
    // trade places when the mode changes while it is open.
    destination_ = new QWidget(controls);
    auto* holder = new QHBoxLayout(destination_);
    holder->setContentsMargins(0, 0, 0, 0);
    switchMenu_ = new ProbeSwitchMenu(model_, destination_);
    holder->addWidget(switchMenu_);
    otherTarget_ = new QPushButton(QStringLiteral("Outro alvo…"), destination_);
    otherTarget_->setFont(Typography::font(TextStyle::callout));
    ButtonStyle::apply(*otherTarget_, ButtonStyle::Kind::link);
    otherTarget_->setToolTip(QStringLiteral("Probe em outra rede (pelo IP) ou servidor OpenSpeedTest"));
    holder->addWidget(otherTarget_);
    right->addWidget(destination_);
    search_ = new QToolButton(controls);
    ButtonStyle::makeSymbolButton(*search_, 16);
    paintSearchIcon();
    search_->setToolTip(QStringLiteral(
        "Procurar Kestrava Probe na rede (Ctrl+Shift+R). A tela também procura sozinha enquanto está aberta."));
    search_->setAccessibleName(QStringLiteral("Procurar Kestrava Probe"));
    right->addWidget(search_);
    searching_ = new ActivitySpinner(16, controls);
    searching_->setFixedWidth(search_->minimumWidth());  // no shift when one takes the other's place
    right->addWidget(searching_);
    searchShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this);
    searchShortcut_->setContext(Qt::WindowShortcut);
    options_ = new TestOptionsButton(model_, actions_);
    act->addWidget(options_);
    startButton_ = new SpeedStartButton(
        QStringLiteral("Testar"), Theme::mark(FeatureCatalog::tint(Feature::lan)),
        [this] {
            if (start_) start_();
        },
        [this] { model_.cancel(); }, true, actions_);
    act->addWidget(startButton_);
    addContent(top_);
    // The identity line grows on its own (the probe's facts arrive, the window
    // turns dark): the arrangement is chosen again whenever a line asks for room.
    top_->installEventFilter(this);
    connect(identity_, &TargetIdentity::lineChanged, this, [this] { arrange(); });
    notices_ = new TargetNotices(model_, context_, this);
    addContent(notices_);
    setup_ = new ProbeSetupBlock(std::move(onExportProbe), this);
    addContent(setup_);

    connect(otherTarget_, &QPushButton::clicked, this, [this] { model_.setShowsAdvanced(true); });
    connect(search_, &QToolButton::clicked, this, [this] { search(); });
    connect(searchShortcut_, &QShortcut::activated, this, [this] { search(); });

    using P = LANSpeedModel::Property;
    watch_ = std::make_unique<ModelWatch>(
        model_,
        std::initializer_list<P>{P::probes, P::selectedProbeAddress, P::targetMode, P::hasDiscovered, P::isDiscovering,
                                 P::isSilentDiscovery, P::isRunning, P::busyMessages, P::manualProbeText,
                                 P::addressText, P::portText, P::useHTTPS, P::usesFullAddress, P::detection,
                                 P::tcpChecks, P::probeDetails, P::showsAdvanced, P::probeProblem},
        [this] { refresh(); });
    refresh();
}

ProbeTargetCard::~ProbeTargetCard() = default;

ProbeSetupPanel* ProbeTargetCard::setupPanel() const { return setup_->panel(); }

void ProbeTargetCard::setContext(std::optional<NetworkContext> context) {
    context_ = std::move(context);
    identity_->setContext(context_);
    notices_->setContext(context_);
    if (advanced_) advanced_->section()->setContext(context_);
    refresh();
}

bool ProbeTargetCard::showsSwitchMenu(const LANSpeedModel& model) {
    return ProbeSwitchMenuText::showsSwitchMenu(model.probes().size(), model.targetMode());
}

void ProbeTargetCard::search() {
    if (!context_ || model_.isRunning() || !search_->isVisible()) return;
    model_.discoverProbes(context_);
}

void ProbeTargetCard::refresh() {
    const bool running = model_.isRunning();
    const bool discovered = model_.targetMode() == LANTargetMode::discovered;
    origin_->setVisible(discovered && model_.probes().size() >= 2);
    origin_->setDestination(model_.selectedProbeAddress());
    origin_->setDisabledByOwner(running);
    const bool menu = showsSwitchMenu(model_);
    switchMenu_->setVisible(menu);
    otherTarget_->setVisible(!menu);
    otherTarget_->setEnabled(!running);
    const bool busySearch = model_.isDiscovering() && !model_.isSilentDiscovery();
    search_->setVisible(!busySearch);
    searching_->setVisible(busySearch);
    search_->setEnabled(context_.has_value() && !running);
    startButton_->setState(running, model_.startIssue(context_).has_value());
    // A stopped probe's problem card carries the guide, next to the failure it
    // explains: the screen shows it once, there.
    const auto& problem = model_.probeProblem();
    const bool problemCardGuides = !running && problem && problem->suggestsSetup();
    setup_->setVisible(discovered && model_.hasDiscovered() && model_.probes().empty() && !problemCardGuides);
    arrange();
    syncPopover();
}

int ProbeTargetCard::arrangement(int width) const {
    // The identity line asks for its name and chip, and for room for its
    // shortest line of facts, which holds the address: without it two probes
    // of one name look the same. The longer lines give way first.
    const int identity = identity_->neededWidth();
    const int pickers = pickers_->sizeHint().width();
    const int actions = actions_->sizeHint().width();
    if (identity + 32 + pickers + 8 + actions <= width) return 1;
    if (pickers + 8 + actions <= width) return 2;
    return 3;
}

void ProbeTargetCard::arrange() {
    const int room =
        contentsRect().width() - contentLayout()->contentsMargins().left() - contentLayout()->contentsMargins().right();
    // Never narrower than the three-line form needs.
    top_->setMinimumWidth(
        std::max({identity_->minimumSizeHint().width(), pickers_->sizeHint().width(), actions_->sizeHint().width()}));
    const int lines = arrangement(room);
    if (lines == lineCount_) return;
    lineCount_ = lines;
    while (auto* item = lines_->takeAt(0)) {
        if (auto* line = item->layout()) {
            while (auto* inner = line->takeAt(0)) delete inner;  // the widgets stay; only their places go
        }
        delete item;
    }
    auto line = [this] {
        auto* l = new QHBoxLayout;
        l->setSpacing(8);
        lines_->addLayout(l);
        return l;
    };
    auto* first = line();
    first->addWidget(identity_, 1);
    if (lines == 1) {
        // 12 to a flexible gap of at least 8, and 12 from it to the controls.
        first->addSpacing(16);
        first->addWidget(pickers_, 0, Qt::AlignVCenter);
        first->addWidget(actions_, 0, Qt::AlignVCenter);
    } else {
        auto* second = line();
        second->addWidget(pickers_, 0, Qt::AlignVCenter);
        if (lines == 3) {
            second->addStretch(1);
            second = line();
        }
        second->addWidget(actions_, 0, Qt::AlignVCenter);
        second->addStretch(1);
    }
    // The lines take their places now: the identity line chooses its facts
    // for the width it is given here, before anything is drawn.
    lines_->activate();
}

bool ProbeTargetCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == top_ && event->type() == QEvent::LayoutRequest) arrange();
    return Card::eventFilter(watched, event);
}

void ProbeTargetCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    arrange();
}

void ProbeTargetCard::syncPopover() {
    // The popover follows showsAdvanced both ways: set, it opens; any close writes false.
    if (model_.showsAdvanced()) {
        if (!advanced_) {
            advanced_ = new AdvancedPopover(model_, suggestions_, context_, start_, destination_);
            connect(advanced_, &Popover::closed, this, [this] {
                QWidget* anchor = switchMenu_->isVisible() ? static_cast<QWidget*>(switchMenu_) : otherTarget_;
                anchor->setFocus(Qt::PopupFocusReason);
            });
        }
        if (!advanced_->isVisible() && isVisible()) advanced_->open();
    } else if (advanced_ && advanced_->isVisible()) {
        advanced_->close();
    }
}

// Tinted for the window's look, again when it turns light or dark; faint while locked.
void ProbeTargetCard::paintSearchIcon() {
    search_->setIcon(
        ControlSymbol::icon("arrow.clockwise", Theme::primary(palette()), palette(), 16, devicePixelRatioF()));
}

void ProbeTargetCard::changeEvent(QEvent* event) {
    Card::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && search_) paintSearchIcon();
}

}  // namespace kestrava
