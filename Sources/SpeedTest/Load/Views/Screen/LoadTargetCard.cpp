#include "SpeedTest/Load/Views/Screen/LoadTargetCard.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/MenuButton.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadModelWatch.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadTargetTexts.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeText.hpp"
#include "SpeedTest/Views/Probe/OriginMenu.hpp"
#include "SpeedTest/Views/Probe/Popover.hpp"
#include "SpeedTest/Views/Probe/ProbeDetailsPopover.hpp"
#include "SpeedTest/Views/Probe/ProbeFacts.hpp"
#include "SpeedTest/Views/Probe/ProbeNameButton.hpp"
#include "SpeedTest/Views/Probe/ProbeStatusBadge.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"

namespace kestrava {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

LoadTargetCard::LoadTargetCard(LoadTestModel& model, LANSpeedModel& lan, std::optional<DiscoveredProbe> selected,
                               std::optional<NetworkContext> context, OnSelect onSelect, ProbeUpdateCenter* updates,
                               QWidget* parent)
    : QWidget(parent),
      model_(model),
      lan_(lan),
      selected_(std::move(selected)),
      context_(std::move(context)),
      onSelect_(std::move(onSelect)),
      updates_(updates) {
    setMinimumHeight(36 + 20);
    // One line when it fits; else the menus under the identity.
    outer_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    outer_->setContentsMargins(16, 10, 16, 10);
    outer_->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    outer_->addLayout(row, 1);
    menus_ = new QHBoxLayout;
    menus_->setSpacing(8);
    outer_->addLayout(menus_);
    identityBox_ = new QWidget(this);
    identity_ = new QHBoxLayout(identityBox_);
    identity_->setContentsMargins(0, 0, 0, 0);
    identity_->setSpacing(8);
    row->addWidget(identityBox_, 1);
    identityBox_->installEventFilter(this);

    refresh_ = new QToolButton(this);
    ButtonStyle::makeSymbolButton(*refresh_, 14);
    refresh_->setToolTip(q(LoadTargetTexts::refreshHelp));
    refresh_->setAccessibleName(q(LoadTargetTexts::refreshAccessibility));
    connect(refresh_, &QToolButton::clicked, this, [this] {
        // Returns at once; the LAN model reports what it finds.
        lan_.refreshProbes(context_, false);
    });
    row->addWidget(refresh_);
    spinner_ = new ActivitySpinner(14, this);
    row->addWidget(spinner_);

    origin_ = new OriginMenu(lan_, std::nullopt, false, this);
    menus_->addWidget(origin_);
    // The design's menu button, as on the LAN card: its chevron never covers the text.
    switch_ = new MenuButton(this);
    switch_->setText(q(LoadTargetTexts::switchTitle));
    switch_->setToolTip(q(LoadTargetTexts::switchHelp));
    entries_ = new QMenu(switch_);
    switch_->setMenu(entries_);
    menus_->addWidget(switch_);
    menus_->addStretch(1);

    for (auto p : {LANSpeedModel::Property::probes, LANSpeedModel::Property::selectedProbeAddress,
                   LANSpeedModel::Property::hasDiscovered, LANSpeedModel::Property::isDiscovering,
                   LANSpeedModel::Property::isSilentDiscovery, LANSpeedModel::Property::tcpChecks,
                   LANSpeedModel::Property::probeDetails, LANSpeedModel::Property::ownTests})
        lanTokens_.emplace_back(static_cast<int>(p), lan_.observe(p, [this] { refresh(); }));
    using P = LoadTestModel::Property;
    watch_ = std::make_unique<LoadModelWatch>(
        model_, std::initializer_list<P>{P::state, P::problem, P::probe, P::interfaceLabel, P::origin},
        [this] { refresh(); });
    refresh();
}

LoadTargetCard::~LoadTargetCard() {
    for (auto [p, token] : lanTokens_) lan_.removeObserver(static_cast<LANSpeedModel::Property>(p), token);
    if (popover_) popover_->close();
}

DiscoveredProbe LoadTargetCard::asTarget(const DiscoveredProbe& probe, const LoadTestModel& model,
                                         const LANSpeedModel& lan) {
    return model.isRunning() ? probe : lan.forNewTest(probe);
}

void LoadTargetCard::setSelected(std::optional<DiscoveredProbe> selected) {
    if (selected == selected_) return;
    selected_ = std::move(selected);
    refresh();
}

void LoadTargetCard::setContext(std::optional<NetworkContext> context) {
    context_ = std::move(context);
    refresh();
}

void LoadTargetCard::refresh() {
    const bool active = model_.isRunning();
    rebuildIdentity();
    const bool searching = lan_.isDiscovering() && !lan_.isSilentDiscovery();
    spinner_->setVisible(searching);
    refresh_->setVisible(!searching);
    refresh_->setIcon(QIcon(SymbolIcon::pixmap("arrow.clockwise", Theme::primary(palette()), 14, 2)));
    refresh_->setEnabled(context_.has_value() && !active);
    const bool several = lan_.probes().size() >= 2;
    origin_->setVisible(several);
    origin_->setDestination(selected_ ? std::optional(selected_->address) : lan_.selectedProbeAddress());
    origin_->setDisabledByOwner(active);
    switch_->setVisible(several);
    switch_->setEnabled(!active);
    refreshMenu();
    arrange();
}

void LoadTargetCard::arrange() {
    // What one line needs: the identity with its whole name and the room of
    // its shortest line of facts, which holds the address (without it two
    // probes of one name look the same), the new search and the menus beside
    // it. It does not depend on how the card is laid out, so rearranging
    // never calls for the other arrangement.
    if (!refresh_ || !origin_ || !switch_) return;  // a request before the card is built
    const int gap = outer_->spacing();
    int line = identityBox_->sizeHint().width() + gap + refresh_->minimumWidth();
    bool menus = false;
    for (QWidget* w : std::initializer_list<QWidget*>{origin_, switch_})
        if (!w->isHidden()) {
            line += 2 * gap + w->sizeHint().width();
            menus = true;
        }
    const QMargins m = outer_->contentsMargins();
    const bool stacked = menus && width() - m.left() - m.right() < line;
    const auto direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (outer_->direction() == direction) return;
    outer_->setDirection(direction);
    // The parts take their places now, before anything is drawn.
    outer_->activate();
}

void LoadTargetCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// A part that grew on its own (the tag with its update badge, the menu of who
// measures) asks for room: the arrangement is chosen again before the lines,
// or the parts of the identity, take their places.
bool LoadTargetCard::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) arrange();
    return QWidget::event(event);
}

bool LoadTargetCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == identityBox_ && event->type() == QEvent::LayoutRequest) arrange();
    return QWidget::eventFilter(watched, event);
}

LoadTargetTexts::Readiness LoadTargetCard::readinessOf(const DiscoveredProbe& probe) const {
    using R = LoadTargetTexts::Readiness;
    std::optional<R> lastStart;
    // A problem of a start aimed elsewhere says nothing of this probe.
    if (!model_.isRunning() && model_.problem() && lastStart_ == probe.address) {
        using K = LoadTestModel::Problem::Kind;
        switch (model_.problem()->kind) {
        case K::busy: lastStart = R::busy; break;
        case K::unreachable: lastStart = R::silent; break;
        case K::outdatedProbe: lastStart = R::outdated; break;
        case K::forbidden:
        case K::other: lastStart = R::none; break;
        }
    }
    return LoadTargetTexts::readiness({.ownRunStarting = model_.isRunning(),
                                       .busy = probe.busy,
                                       .hasLoad = probe.hasFeature("load"),
                                       .tcpBlocked = lan_.tcpBlockedProbes().contains(probe.address),
                                       .lastStart = lastStart,
                                       .canStart = !LoadTestModel::startIssue(probe, context_)});
}

QWidget* LoadTargetCard::chip(LoadTargetTexts::Readiness readiness, QWidget* parent) {
    using R = LoadTargetTexts::Readiness;
    using S = ProbeStatusBadge::State;
    switch (readiness) {
    case R::none: return nullptr;
    case R::outdated: return new QualityBadge(Quality::poor, q(LoadTargetTexts::outdatedBadge), parent);
    case R::busy: return ProbeStatusBadge::chip(S::busy, parent);
    case R::firewall: return ProbeStatusBadge::chip(S::firewall, parent);
    case R::silent: return ProbeStatusBadge::chip(S::silent, parent);
    case R::ready: break;
    }
    return ProbeStatusBadge::chip(S::ready, parent);
}

QualityBadge* LoadTargetCard::badge() const { return badge_.data(); }

void LoadTargetCard::setLastStart(std::optional<IPv4Address> address) {
    lastStart_ = address;
    refresh();
}

std::string LoadTargetCard::identityKey() const {
    if (model_.isRunning() && model_.probe()) {
        // Everything the running line shows: a change of the address or the
        // system alone must redraw it too.
        const auto& probe = *model_.probe();
        return "run|" + probe.displayName() + "|" + (probe.address ? probe.address->description() : "") + "|" +
               probe.os.value_or("") + "|" + model_.interfaceLabel().value_or("") + "|" +
               (model_.origin() ? model_.origin()->displayName() : "");
    }
    if (!lan_.probes().empty()) {
        if (!selected_) return "none";
        const auto tcpBlocked = lan_.tcpBlockedProbes().contains(selected_->address);
        const auto info = lan_.info(*selected_);
        std::string facts;
        for (const auto& variant : ProbeText::factVariants(info, *selected_))
            facts += ProbeText::joined(variant) + "\n";
        return "idle|" + selected_->address.description() + "|" + selected_->displayName() + "|" +
               (selected_->busy ? "b" : "") + (selected_->hasFeature("load") ? "l" : "") + (tcpBlocked ? "t" : "") +
               std::to_string(static_cast<int>(readinessOf(*selected_))) + "|" + ProbeText::detailsHelp(info) + "|" +
               facts;
    }
    return lan_.hasDiscovered() ? "empty" : "searching";
}

void LoadTargetCard::clearIdentity() {
    if (popover_) popover_->close();
    while (auto* item = identity_->takeAt(0)) {
        // Hidden at once: a late deletion must not leave it drawn.
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    badge_ = nullptr;
    nameButton_ = nullptr;
    facts_ = nullptr;
    identityText_.clear();
}

void LoadTargetCard::rebuildIdentity() {
    const std::string key = identityKey();
    if (key == shownKey_) return;
    shownKey_ = key;
    clearIdentity();
    if (model_.isRunning() && model_.probe()) {
        runningIdentity();
    } else if (!lan_.probes().empty()) {
        if (selected_) idleIdentity(*selected_);
    } else if (lan_.hasDiscovered()) {
        auto* symbol = new SymbolView("antenna.radiowaves.left.and.right.slash",
                                      Typography::pointSize(TextStyle::headline), identityBox_);
        symbol->setTone(TextLabel::Tone::secondary);
        identity_->addWidget(symbol);
        auto* text = new TextLabel(q(LoadTargetTexts::noProbe), identityBox_);
        text->setLabelFont(Typography::font(TextStyle::headline));
        text->setTone(TextLabel::Tone::secondary);
        identity_->addWidget(text, 1);
        identityBox_->setToolTip(q(LoadTargetTexts::noProbeHelp));
        identityText_ = text->text();
    } else {
        identity_->addWidget(new ActivitySpinner(12, identityBox_));
        auto* text = new TextLabel(q(LoadTargetTexts::searching), identityBox_);
        text->setLabelFont(Typography::font(TextStyle::callout));
        text->setTone(TextLabel::Tone::secondary);
        identity_->addWidget(text, 1);
        identityBox_->setToolTip({});
        identityText_ = text->text();
    }
    // The facts keep the room of their shortest line, which holds the
    // address: on a narrow line the name gives way first.
    if (facts_) facts_->setMinimumWidth(facts_->shortestWidth());
    // The new parts show at once rather than a turn later: until then the
    // line would ask the card for none of their room.
    for (int i = 0; i < identity_->count(); ++i)
        if (QWidget* w = identity_->itemAt(i)->widget(); w && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
    identity_->activate();
}

void LoadTargetCard::runningIdentity() {
    identityBox_->setToolTip({});
    const auto& probe = *model_.probe();
    auto* symbol =
        new SymbolView(ProbeSystem::symbol(probe.os), Typography::pointSize(TextStyle::title3), identityBox_);
    symbol->setColor(Theme::mark(FeatureCatalog::tint(Feature::load)));
    symbol->setFixedWidth(24);
    identity_->addWidget(symbol);
    identityText_ = QString::fromStdString(probe.displayName());
    auto* name = new TextLabel(identityText_, identityBox_);
    name->setLabelFont(Typography::font(TextStyle::headline));
    name->setMaximumWidth(ProbeNameButton::longestName);
    name->setToolTip(identityText_);
    identity_->addWidget(name);
    const std::string address = probe.address ? probe.address->description() : std::string();
    std::vector<std::string> longest;
    if (!address.empty()) longest.push_back(address);
    if (model_.interfaceLabel()) longest.push_back("por " + *model_.interfaceLabel());
    facts_ = new ProbeFacts({longest, {address}}, identityBox_);
    identity_->addWidget(facts_, 1);
    if (model_.origin()) {
        auto* from = new TextLabel(QString::fromStdString(LoadTargetTexts::originText(model_.origin()->displayName())),
                                   identityBox_);
        from->setLabelFont(Typography::font(TextStyle::callout));
        from->setTone(TextLabel::Tone::secondary);
        from->setMaximumWidth(ProbeNameButton::longestName);
        identity_->addWidget(from);
    }
    badge_ = new QualityBadge(Quality::excellent, q(LoadTargetTexts::runningBadge), identityBox_);
    identity_->addWidget(badge_);
}

void LoadTargetCard::idleIdentity(const DiscoveredProbe& probe) {
    identityBox_->setToolTip({});
    const auto info = lan_.info(probe);
    auto* symbol = new SymbolView(ProbeSystem::symbol(info.os ? info.os : probe.os),
                                  Typography::pointSize(TextStyle::title3), identityBox_);
    symbol->setColor(Theme::mark(FeatureCatalog::tint(Feature::load)));
    symbol->setFixedWidth(24);
    identity_->addWidget(symbol);
    identityText_ = QString::fromStdString(probe.displayName());
    nameButton_ = new ProbeNameButton(identityText_, false, identityBox_);
    nameButton_->setToolTip(QString::fromStdString(ProbeText::detailsHelp(info)).left(600));
    restyleName();
    connect(nameButton_, &QPushButton::clicked, this, &LoadTargetCard::toggleDetails);
    identity_->addWidget(nameButton_);
    facts_ = new ProbeFacts(ProbeText::factVariants(info, probe), identityBox_);
    identity_->addWidget(facts_, 1);
    const auto readiness = readinessOf(probe);
    auto* tag = new ProbeTagWithUpdate(
        probe,
        [this, readiness](QWidget* parent) -> QWidget* {
            QWidget* tag = chip(readiness, parent);
            badge_ = dynamic_cast<QualityBadge*>(tag);
            return tag;
        },
        updates_, identityBox_);
    identity_->addWidget(tag);
}

void LoadTargetCard::toggleDetails() {
    if (popover_) {
        popover_->close();
        return;
    }
    if (!nameButton_ || !selected_) return;
    popover_ = new Popover(nameButton_);
    popover_->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popover_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ProbeDetailsPopover(lan_.info(*selected_), popover_));
    connect(popover_, &Popover::closed, this, [this, shown = popover_] {
        if (popover_ == shown) popover_ = nullptr;
    });
    popover_->present();
}

void LoadTargetCard::refreshMenu() {
    std::vector<DiscoveredProbe> probes;
    for (const auto& p : lan_.probes()) probes.push_back(asTarget(p, model_, lan_));
    const std::optional<IPv4Address> checked = selected_ ? std::optional(selected_->address) : std::nullopt;
    if (probes == listed_ && checked == checked_) return;
    listed_ = probes;
    checked_ = checked;
    entries_->clear();
    entries_->addSection(q(LoadTargetTexts::switchSection));
    for (const auto& p : listed_) {
        const bool isChecked = checked && *checked == p.address;
        const QIcon icon(
            SymbolIcon::pixmap(isChecked ? "checkmark" : ProbeSystem::symbol(p.os), Theme::primary(palette()), 13, 2));
        auto* action =
            entries_->addAction(icon, QString::fromStdString(LoadTargetTexts::menuItem(
                                          p.displayName(), p.address.description(), p.busy, p.hasFeature("load"))));
        action->setCheckable(false);
        // The choice rebuilds this menu: it is handed on once the action's
        // own signal has returned, so no action is deleted inside it.
        connect(action, &QAction::triggered, this, [this, p] {
            QMetaObject::invokeMethod(
                this,
                [this, p] {
                    if (onSelect_) onSelect_(p);
                },
                Qt::QueuedConnection);
        });
    }
}

// A style sheet stops the window's palette at the name button: it names the
// text colour, again on every change of appearance.
void LoadTargetCard::restyleName() {
    if (!nameButton_) return;
    nameButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                                   .arg(Theme::primary(palette()).name(QColor::HexArgb)));
}

void LoadTargetCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        restyleName();
        refresh_->setIcon(QIcon(SymbolIcon::pixmap("arrow.clockwise", Theme::primary(palette()), 14, 2)));
        listed_.clear();
        refreshMenu();
    }
    QWidget::changeEvent(event);
}

void LoadTargetCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Surfaces::paintCardBackground(p, QRectF(rect()), 16, palette());
}

}  // namespace kestrava
