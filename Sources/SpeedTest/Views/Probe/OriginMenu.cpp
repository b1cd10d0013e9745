#include "SpeedTest/Views/Probe/OriginMenu.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QMenu>

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"
#include "SpeedTest/Views/Probe/ControlSymbol.hpp"

namespace kestrava {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Names come from the network: a long one must not make the button or the menu
// wider than a window. Cut in the middle, so an entry's state or address stays.
constexpr int labelTextWidth = 240;
constexpr int entryTextWidth = 360;

QString fitted(const QString& text, const QFontMetrics& metrics, int width, Qt::TextElideMode mode) {
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, mode, width);
}

// A menu entry's text: "&" is shown, never taken for a keyboard mnemonic.
QString plain(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

constexpr LANSpeedModel::Property watched[] = {
    LANSpeedModel::Property::probes,
    LANSpeedModel::Property::originAddress,
    LANSpeedModel::Property::isRunning,
    LANSpeedModel::Property::probeDetails,
};

}  // namespace

std::string OriginMenu::title(const DiscoveredProbe& probe) {
    if (!probe.hasFeature("peer"))
        return probe.displayName() + " — versão " + probe.version.value_or("antiga") + ", atualize para a 1.3.0";
    if (probe.busy) return probe.displayName() + " — ocupado";
    return probe.displayName() + " — " + probe.address.description();
}

OriginMenu::OriginMenu(LANSpeedModel& model, std::optional<IPv4Address> destination, bool disabled, QWidget* parent)
    : MenuButton(parent), model_(model), destination_(destination), disabledByOwner_(disabled), menu_(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMenu(menu_);
    menu_->setToolTipsVisible(true);
    setToolTip(QString::fromUtf8(help));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    for (auto property : watched)
        tokens_.emplace_back(static_cast<int>(property), model_.observe(property, [this] { refresh(); }));
    refresh();
}

OriginMenu::~OriginMenu() {
    for (const auto& [property, token] : tokens_)
        model_.removeObserver(static_cast<LANSpeedModel::Property>(property), token);
}

// The entries' symbols are drawn for the window's look: again when it turns light or dark.
void OriginMenu::changeEvent(QEvent* event) {
    MenuButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refresh();
}

void OriginMenu::setDestination(std::optional<IPv4Address> destination) {
    destination_ = destination;
    refresh();
}

void OriginMenu::setDisabledByOwner(bool disabled) {
    disabledByOwner_ = disabled;
    refresh();
}

void OriginMenu::refresh() {
    const auto origin = model_.origin(destination_);
    const QString label = origin ? q("De: " + origin->displayName()) : QStringLiteral("De: este computador");
    // The button draws its text as it stands; its accessible name is the whole of it.
    setText(fitted(label, fontMetrics(), labelTextWidth, Qt::ElideRight));
    setAccessibleName(label.left(200));
    setEnabled(!disabledByOwner_ && !model_.isRunning());
    updateGeometry();

    menu_->clear();
    const QColor ink = Theme::primary(palette());
    auto icon = [&](const std::string& name) {
        return ControlSymbol::icon(name, ink, palette(), 16, devicePixelRatioF());
    };
    QAction* self = menu_->addAction(icon(origin ? "laptopcomputer" : "checkmark"), QStringLiteral("Este computador"));
    // Queued: choosing rebuilds the menu, which must not delete the action
    // that is still emitting.
    connect(
        self, &QAction::triggered, this, [this] { model_.selectOrigin(std::nullopt); }, Qt::QueuedConnection);

    std::vector<DiscoveredProbe> candidates;
    for (const auto& probe : model_.probes())
        if (!destination_ || probe.address != *destination_) candidates.push_back(probe);
    if (candidates.empty()) return;
    const QString section = QStringLiteral("Outro Probe mede (este computador só acompanha)");
    // A menu sizes itself by its items; the section heading must fit too.
    menu_->setMinimumWidth(menu_->fontMetrics().horizontalAdvance(section) + 48);
    menu_->addSection(section);
    for (const auto& probe : candidates) {
        std::string symbol;
        if (origin && origin->address == probe.address) {
            symbol = "checkmark";
        } else {
            const auto os = model_.info(probe).os;
            symbol = ProbeSystem::symbol(os ? os : probe.os);
        }
        const QString text = q(title(probe));
        const QString shown = fitted(text, menu_->fontMetrics(), entryTextWidth, Qt::ElideMiddle);
        QAction* entry = menu_->addAction(icon(symbol), plain(shown));
        if (shown != text) entry->setToolTip(text);
        entry->setData(q(probe.address.description()));
        entry->setEnabled(probe.hasFeature("peer") && !probe.busy);
        connect(
            entry, &QAction::triggered, this, [this, probe] { model_.selectOrigin(probe); }, Qt::QueuedConnection);
    }
}

}  // namespace kestrava
