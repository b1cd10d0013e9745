#include "SpeedTest/Views/Probe/ProbeExportMenu.hpp"

#include <QEvent>

#include <QMenu>

#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

ProbeExportMenu::ProbeExportMenu(OnExport onExport, QWidget* parent)
    : MenuButton(parent), onExport_(std::move(onExport)), menu_(new QMenu(this)) {
    setText(QStringLiteral("Salvar o Probe…"));
    setSymbol("square.and.arrow.down");
    paintIcon();
    setPopupMode(QToolButton::InstantPopup);
    setToolTip(QString::fromUtf8(help));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setMenu(menu_);
    for (auto value : ProbePackage::allCases) {
        const ProbePackage package(value);
        QAction* item = menu_->addAction(QString::fromStdString(package.menuTitle()));
        connect(item, &QAction::triggered, this, [this, package] {
            if (onExport_) onExport_(package);
        });
    }
}

// In the window's text colour, again when it turns light or dark (the
// button draws its symbol in the same colour at paint time).
void ProbeExportMenu::paintIcon() {
    iconColor_ = Theme::primary(palette());
    setIcon(QIcon(SymbolIcon::pixmap("square.and.arrow.down", iconColor_, 16, devicePixelRatioF())));
}

void ProbeExportMenu::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintIcon();
}

}  // namespace kestrava
