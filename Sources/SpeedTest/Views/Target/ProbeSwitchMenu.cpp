#include "SpeedTest/Views/Target/ProbeSwitchMenu.hpp"

#include <QEvent>
#include <QIcon>
#include <QMenu>

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"
#include "SpeedTest/Views/Probe/ControlSymbol.hpp"
#include "SpeedTest/Views/Target/ElidedText.hpp"
#include "SpeedTest/Views/Target/Logic/ProbeSwitchMenuText.hpp"
#include "SpeedTest/Views/Target/ModelWatch.hpp"

namespace kestrava {

namespace {
// Room for an entry's text: a long probe name must not make the menu wider than a window.
constexpr int entryTextWidth = 360;
}  // namespace

ProbeSwitchMenu::ProbeSwitchMenu(LANSpeedModel& model, QWidget* parent)
    : MenuButton(parent), model_(model), menu_(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setMenu(menu_);
    menu_->setToolTipsVisible(true);
    setToolTip(QStringLiteral("Escolher outro Probe da rede ou outro alvo"));
    using P = LANSpeedModel::Property;
    watch_ = std::make_unique<ModelWatch>(model_,
                                          std::initializer_list<P>{P::probes, P::selectedProbeAddress, P::targetMode,
                                                                   P::busyMessages, P::probeDetails, P::isRunning},
                                          [this] { refresh(); });
    refresh();
}

ProbeSwitchMenu::~ProbeSwitchMenu() = default;

// The entries' symbols are drawn for the window's look: again when it turns light or dark.
void ProbeSwitchMenu::changeEvent(QEvent* event) {
    MenuButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refresh();
}

void ProbeSwitchMenu::refresh() {
    const auto mode = model_.targetMode();
    setText(QString::fromStdString(ProbeSwitchMenuText::label(mode, model_.selectedProbe().has_value())));
    setEnabled(!model_.isRunning());
    menu_->clear();
    const QColor ink = Theme::primary(palette());
    auto icon = [&](const std::string& name) {
        return ControlSymbol::icon(name, ink, palette(), 16, devicePixelRatioF());
    };
    if (mode != LANTargetMode::discovered) {
        menu_->addAction(icon("antenna.radiowaves.left.and.right"), QStringLiteral("Usar os Probes da rede"), this,
                         [this] { model_.setTargetMode(LANTargetMode::discovered, true); });
        menu_->addSeparator();
    }
    if (!model_.probes().empty()) {
        menu_->addSection(QStringLiteral("Probes nesta rede"));
        for (const auto& p : model_.probes()) {
            const bool selected = mode == LANTargetMode::discovered && model_.selectedProbeAddress() == p.address;
            std::string symbol = "checkmark";
            if (!selected) {
                auto os = model_.info(p).os;
                symbol = ProbeSystem::symbol(os ? os : p.os);
            }
            // Cut in the middle, so the address and the busy peer at the end stay.
            const QString title = QString::fromStdString(ProbeSwitchMenuText::title(p, model_.busyMessages()));
            const QString shown = ElidedText::fit(title, menu_->font(), entryTextWidth);
            auto* a = menu_->addAction(icon(symbol), QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")),
                                       this, [this, p] { model_.selectProbe(p); });
            if (shown != title) a->setToolTip(title);
            a->setEnabled(!p.busy || model_.selectedProbeAddress() == p.address);
        }
        menu_->addSeparator();
    }
    menu_->addAction(QStringLiteral("Outro alvo…"), this, [this] { model_.setShowsAdvanced(true); });
}

}  // namespace kestrava
