#include "SpeedTest/Views/Probe/TargetIdentity.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "Base/TextTrim.hpp"
#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeText.hpp"
#include "SpeedTest/Views/Probe/Popover.hpp"
#include "SpeedTest/Views/Probe/ProbeDetailsPopover.hpp"
#include "SpeedTest/Views/Probe/ProbeFacts.hpp"
#include "SpeedTest/Views/Probe/ProbeNameButton.hpp"
#include "SpeedTest/Views/Probe/ProbeStatusBadge.hpp"

namespace kestrava {

namespace {

using P = LANSpeedModel::Property;

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr P watched[] = {P::probes,    P::selectedProbeAddress, P::hasDiscovered, P::targetMode,  P::manualProbeText,
                         P::detection, P::probeDetails,         P::tcpChecks,     P::addressText, P::portText,
                         P::useHTTPS,  P::usesFullAddress,      P::isRunning,     P::probeProblem};

constexpr int symbolColumn = 24;

// Between the probe's name and its focus ring, which is drawn inside the button's edge.
constexpr int nameRingRoom = 6;

// The row chooses the line of facts each time it is given its width, before
// it places its parts: no picture of it falls between a width and the line
// chosen for that width.
class IdentityRow : public QHBoxLayout {
public:
    IdentityRow(QWidget* parent, std::function<void(int)> fit) : QHBoxLayout(parent), fit_(std::move(fit)) {}

    void setGeometry(const QRect& rect) override {
        fit_(rect.width() - contentsMargins().left() - contentsMargins().right());
        QHBoxLayout::setGeometry(rect);
    }

private:
    std::function<void(int)> fit_;
};

TextLabel* headline(const QString& text, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    label->setLabelFont(Typography::font(TextStyle::headline));
    label->setMaximumWidth(ProbeNameButton::longestName);
    label->setToolTip(text.left(400));
    return label;
}

}  // namespace

TargetIdentity::TargetIdentity(LANSpeedModel& model, std::optional<NetworkContext> context, ProbeUpdateCenter* center,
                               QWidget* parent)
    : QWidget(parent),
      model_(model),
      context_(std::move(context)),
      center_(center),
      row_(new IdentityRow(this, [this](int width) { fitFacts(width); })) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (auto property : watched)
        tokens_.emplace_back(static_cast<int>(property), model_.observe(property, [this] { rebuild(); }));
    rebuild();
}

TargetIdentity::~TargetIdentity() {
    for (const auto& [property, token] : tokens_) model_.removeObserver(static_cast<P>(property), token);
}

void TargetIdentity::setContext(std::optional<NetworkContext> context) {
    context_ = std::move(context);
    rebuild();
}

std::vector<std::vector<std::string>> TargetIdentity::manualFacts(const LANSpeedModel& model) {
    const auto address = IPv4Address::parse(std::string(trimSpacesAndTabs(model.manualProbeText())));
    if (!address) return {{"digite o IP em Outro alvo…"}};
    const std::string a = address->description() + " (IP manual)";
    if (const auto detected = model.manualDetectedProbe(); detected && detected->info.os)
        return {{*detected->info.os, a}, {a}};
    return {{a}};
}

std::string TargetIdentity::openSpeedTestText(const LANSpeedModel& model,
                                              const std::optional<NetworkContext>& context) {
    const auto target = model.target(context ? context->subnet : std::nullopt);
    if (!target) return "digite o IP em Outro alvo…";
    return (target->https ? "https://" : "") + target->host.description() + ":" + std::to_string(target->port);
}

void TargetIdentity::clear() {
    if (popover_) popover_->close();
    popover_ = nullptr;
    facts_ = nullptr;
    nameButton_ = nullptr;
    badge_ = nullptr;
    title_.clear();
    setToolTip({});
    shownProbe_.reset();
    while (auto* item = row_->takeAt(0)) {
        if (auto* w = item->widget()) w->deleteLater(), w->hide();
        delete item;
    }
}

void TargetIdentity::addSymbol(const std::string& name) {
    auto* symbol = new SymbolView(name, Typography::pointSize(TextStyle::title3), this);
    symbol->setColor(Theme::mark(FeatureCatalog::tint(Feature::lan)));
    symbol->setFixedWidth(symbolColumn);
    row_->addWidget(symbol, 0, Qt::AlignVCenter);
}

void TargetIdentity::rebuild() {
    const bool reopen = popover_ != nullptr;
    const auto previous = shownProbe_;
    clear();
    switch (model_.targetMode()) {
    case LANTargetMode::discovered: discovered(); break;
    case LANTargetMode::manualProbe: {
        std::string title = "Kestrava Probe";
        if (const auto d = model_.manualDetectedProbe(); d && d->info.name)
            title = *d->info.name;
        else if (const auto b = model_.manualBlockedProbe(); b && b->info.name)
            title = *b->info.name;
        line("bolt.horizontal.circle.fill", title, manualFacts(model_),
             "Kestrava Probe pelo IP digitado em Outro alvo…", manualBadge());
        break;
    }
    case LANTargetMode::openSpeedTest:
        line("server.rack", "OpenSpeedTest", {{openSpeedTestText(model_, context_)}},
             "Servidor OpenSpeedTest (compatibilidade), escolhido em Outro alvo…", nullptr);
        break;
    }
    // The parts show at once, in their places, rather than a turn later.
    for (int i = 0; i < row_->count(); ++i)
        if (QWidget* w = row_->itemAt(i)->widget(); w && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    row_->activate();
    emit lineChanged();
    // The details stay open while the same probe is shown.
    if (reopen && previous && shownProbe_ && previous->address == shownProbe_->address) toggleDetails();
}

void TargetIdentity::discovered() {
    const auto& probes = model_.probes();
    if (probes.empty() && !model_.hasDiscovered()) {
        row_->addWidget(new ActivitySpinner(14, this), 0, Qt::AlignVCenter);
        auto* text = new TextLabel(QStringLiteral("Procurando Kestrava Probe na rede…"), this);
        text->setLabelFont(Typography::font(TextStyle::callout));
        text->setTone(TextLabel::Tone::secondary);
        row_->addWidget(text, 0, Qt::AlignVCenter);
        title_ = text->text();
    } else if (probes.empty()) {
        auto* symbol = new SymbolView("antenna.radiowaves.left.and.right.slash", 15, this);
        symbol->setTone(TextLabel::Tone::secondary);
        row_->addWidget(symbol, 0, Qt::AlignVCenter);
        auto* text = headline(QStringLiteral("Nenhum Kestrava Probe nesta rede"), this);
        text->setTone(TextLabel::Tone::secondary);
        row_->addWidget(text, 0, Qt::AlignVCenter);
        title_ = text->text();
    } else if (const auto selected = model_.selectedProbe()) {
        probeLine(*selected);
        return;
    } else {
        row_->addWidget(new SymbolView("list.bullet", 15, this), 0, Qt::AlignVCenter);
        // One probe not chosen yet (a busy one is not chosen for the user): the singular.
        const std::string count = probes.size() == 1
                                      ? "1 Probe na rede: escolha o de destino"
                                      : std::to_string(probes.size()) + " Probes na rede: escolha o de destino";
        auto* text = headline(q(count), this);
        text->setMaximumWidth(QWIDGETSIZE_MAX);
        row_->addWidget(text, 0, Qt::AlignVCenter);
        title_ = text->text();
    }
    row_->addStretch(1);
}

void TargetIdentity::probeLine(const DiscoveredProbe& probe) {
    const auto info = model_.info(probe);
    shownProbe_ = probe;
    addSymbol(ProbeSystem::symbol(info.os ? info.os : probe.os));
    title_ = q(probe.displayName());
    nameButton_ = new ProbeNameButton(title_, true, this);
    nameButton_->setToolTip(q(ProbeText::detailsHelp(info)).left(600));
    styleName();
    connect(nameButton_, &QPushButton::clicked, this, &TargetIdentity::toggleDetails);
    row_->addWidget(nameButton_, 0, Qt::AlignVCenter);
    facts_ = new ProbeFacts(ProbeText::factVariants(info, probe), this);
    // The facts keep the room of their shortest line, which holds the
    // address (two probes of one name differ only there): the name gives way first.
    facts_->setMinimumWidth(facts_->shortestWidth());
    row_->addWidget(facts_, 1, Qt::AlignVCenter);
    badge_ = new ProbeStatusBadge(model_, probe, center_, this);
    row_->addWidget(badge_, 0, Qt::AlignVCenter);
    row_->addStretch(0);
}

// A style sheet stops the window's palette at this button: its colour is
// named, and named again when the window turns light or dark.
void TargetIdentity::styleName() {
    if (!nameButton_) return;
    // The padding is the focus ring's room around the name; the sheet draws no ring of its own.
    nameButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 3px %1px; text-align: left; color: %2; outline: none; }")
            .arg(nameRingRoom)
            .arg(Theme::primary(palette()).name(QColor::HexArgb)));
}

namespace {

// The parts of the row other than the facts, and how many parts take a place.
std::pair<int, int> othersOf(const QBoxLayout& row, const QWidget* facts) {
    int others = 0, parts = 0;
    for (int i = 0; i < row.count(); ++i) {
        QWidget* w = row.itemAt(i)->widget();
        if (!w || w->isHidden()) continue;
        ++parts;
        if (w != facts) others += w->sizeHint().width();
    }
    return {others, parts};
}

}  // namespace

// The facts take no more room than the line they show: the chip follows that
// line, and the room left stays after it. Which line fits depends only on the
// room the other parts leave.
void TargetIdentity::fitFacts(int width) {
    if (!facts_) return;
    const auto [others, parts] = othersOf(*row_, facts_);
    const int room = width - others - row_->spacing() * std::max(0, parts - 1);
    facts_->setMaximumWidth(std::max(facts_->shortestWidth(), facts_->widthFor(room)));
}

int TargetIdentity::neededWidth() const {
    const auto [others, parts] = othersOf(*row_, facts_);
    const QMargins margins = row_->contentsMargins();
    return margins.left() + others + row_->spacing() * std::max(0, parts - 1) + (facts_ ? facts_->shortestWidth() : 0) +
           margins.right();
}

void TargetIdentity::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) styleName();
}

void TargetIdentity::toggleDetails() {
    if (popover_) {
        popover_->close();
        return;
    }
    if (!nameButton_ || !shownProbe_) return;
    popover_ = new Popover(nameButton_);
    popover_->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popover_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ProbeDetailsPopover(model_.info(*shownProbe_), popover_));
    connect(popover_, &Popover::closed, this, [this, shown = popover_] {
        if (popover_ == shown) popover_ = nullptr;
    });
    popover_->present();
}

void TargetIdentity::line(const std::string& symbol, const std::string& title,
                          const std::vector<std::vector<std::string>>& variants, const std::string& help,
                          QWidget* badge) {
    setToolTip(q(help));
    addSymbol(symbol);
    title_ = q(title);
    auto* name = headline(title_, this);
    row_->addWidget(name, 0, Qt::AlignVCenter);
    facts_ = new ProbeFacts(variants, this);
    row_->addWidget(facts_, 1, Qt::AlignVCenter);
    if (badge) {
        badge_ = badge;
        row_->addWidget(badge, 0, Qt::AlignVCenter);
    }
    row_->addStretch(0);
}

QWidget* TargetIdentity::manualBadge() {
    // The same rule as for a discovered probe; a typed address is usable once a probe answered there.
    const auto detected = model_.manualDetectedProbe();
    ProbeReadiness::Facts facts;
    facts.ownRun = model_.isRunning();
    facts.busy = detected && detected->busy;
    facts.tcpBlocked = model_.manualBlockedProbe().has_value();
    if (const auto& problem = model_.probeProblem()) facts.lastContact = ProbeStatusBadge::contact(*problem);
    facts.usable = detected.has_value();
    return ProbeStatusBadge::chip(ProbeReadiness::state(facts), this);
}

}  // namespace kestrava
